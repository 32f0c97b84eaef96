# bash completion for textreel: its options, the values of those that take
# one of a few, and files for the rest.

_textreel() {
  local cur prev joined=""
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  # bash splits --name=value at the "=" into three words.
  if [[ $cur == "=" ]]; then
    cur="" joined=1
  elif [[ $prev == "=" && $COMP_CWORD -ge 2 ]]; then
    prev=${COMP_WORDS[COMP_CWORD-2]} joined=1
  fi
  # --terminal takes its value only after a "=": --terminal=keep.
  if [[ $prev == --terminal && -z $joined ]]; then
    prev=""
  fi

  local values=""
  case $prev in
    --format) values="classic player svg json fragment reel gif webp" ;;
    --fit) values="both width height none" ;;
    --input) values="frames asciicast typescript" ;;
    --cursor) values="show hide" ;;
    --loop) values="forever once" ;;
    --mode) values="delta keyframe" ;;
    --encoding) values="auto utf-8 windows-1252" ;;
    --idle-limit) values="none" ;;
    --terminal) values="keep" ;;
    --theme)
      # A theme file, or one of the themes by name.
      mapfile -t COMPREPLY < <(compgen -W "auto dark light" -- "$cur"; compgen -f -- "$cur")
      return
      ;;
    --timing | --write-element)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --lines | --separator | --skip-lines | --first-frame | --last-frame | \
      --marker | --terminal-size | --delay | --title | --poster | --still | \
      --max-size | --font | --font-size | --jobs | --max-input)
      # A number or a text of the user's own.
      COMPREPLY=()
      return
      ;;
  esac
  if [[ -n $values ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
    return
  fi

  if [[ $cur == -* ]]; then
    local options="--lines --separator --count-line --skip-lines
      --first-frame --last-frame --marker --input --timing --idle-limit
      --terminal --terminal-size --cursor --format --delay --mode --unlimited
      --encoding --title --loop --poster --still --max-size --theme --font --fit
      --font-size --write-element --jobs --max-input --verbose --quiet
      -h --help -V --version"
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    return
  fi
  # FRAMEFILE and PAGE.
  mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}
complete -o filenames -F _textreel textreel
