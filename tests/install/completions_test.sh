#!/bin/sh
# The completions for bash, zsh and fish against the textreel command: each
# file parses in its shell, offers every option --help tells, and offers
# for each option that takes one of a few exactly the values the command
# names when it refuses another.
# Usage: completions_test.sh TEXTREEL PACKAGING_DIR
set -u
textreel=$(realpath "$1")
dir=$(realpath "$2")
# shellcheck source=../support/script_support.sh
. "$(dirname "$0")/../support/script_support.sh"

bash_file="$dir/textreel.bash"
zsh_file="$dir/_textreel"
fish_file="$dir/textreel.fish"
for shell in bash zsh fish; do
  command -v "$shell" > /dev/null ||
    fail "$shell not found: scripts/install-deps.sh installs it"
done
bash -n "$bash_file" || fail "bash cannot parse textreel.bash"
zsh -n "$zsh_file" || fail "zsh cannot parse _textreel"
fish -n "$fish_file" || fail "fish cannot parse textreel.fish"

# bash_offers WORD...: what the bash completion offers for the command line
# "textreel WORD...", the last word being the one completed, one a line.
bash_offers() {
  bash -c '. "$1"; shift; COMP_WORDS=(textreel "$@"); COMP_CWORD=$#
    _textreel; printf "%s\n" "${COMPREPLY[@]}"' - "$bash_file" "$@" | sort
}
# fish_offers LINE: what the fish completion offers for LINE, one a line.
fish_offers() {
  fish --no-config -c 'source $argv[1]; complete -C $argv[2]' "$fish_file" "$1" |
    cut -f 1 | sort
}
# zsh_values OPTION: the values _textreel lists for OPTION, one a line.
zsh_values() {
  grep -o -e "'$1=\[[^]]*\]:[^:]*:([^)]*)'" "$zsh_file" |
    sed 's/.*:(\(.*\))./\1/' | tr ' ' '\n' | sort
}

# Every option --help tells, offered where a dash is completed.
"$textreel" --help | grep -o -e '--[a-z][a-z-]*' -e '^  -[a-zA-Z],' |
  sed 's/^ *//; s/,$//' | sort -u > "$work/options"
grep -q -e '^-V$' "$work/options" && grep -q -e '^--lines$' "$work/options" ||
  fail "the options were not read from --help: $(cat "$work/options")"
bash_offers - > "$work/bash"
fish_offers 'textreel -' > "$work/fish"
while read -r option; do
  grep -q -x -e "$option" "$work/bash" || fail "bash does not offer $option"
  grep -q -x -e "$option" "$work/fish" || fail "fish does not offer $option"
  grep -q -e "'\(([^)]*)\)\{0,1\}\*\{0,1\}$option[=[]" -e "[{,]$option[},]" "$zsh_file" ||
    fail "zsh does not offer $option"
done < "$work/options"

# The values of the options that take one of a few, as textreel names them
# when it refuses one ("--format takes classic, player, ... or reel, not
# x"); a number of plays is no word to offer.
for option in --format --fit --input --cursor --mode --encoding --loop; do
  message=$("$textreel" "$option" no-such-value 2>&1 > /dev/null)
  printf '%s\n' "$message" | sed -n 's/^textreel: --[a-z-]* takes \(.*\), not no-such-value$/\1/p' |
    sed 's/,* or /, /; s/, /\n/g' | grep -v -x 'a number of plays' | sort > "$work/named"
  [ -s "$work/named" ] || { fail "$option: no values in \"$message\""; continue; }
  bash_offers "$option" '' > "$work/bash"
  cmp -s "$work/named" "$work/bash" ||
    fail "bash offers $(echo $(cat "$work/bash")) for $option, not $(echo $(cat "$work/named"))"
  fish_offers "textreel $option " > "$work/fish"
  cmp -s "$work/named" "$work/fish" ||
    fail "fish offers $(echo $(cat "$work/fish")) for $option, not $(echo $(cat "$work/named"))"
  zsh_values "$option" > "$work/zsh"
  cmp -s "$work/named" "$work/zsh" ||
    fail "zsh offers $(echo $(cat "$work/zsh")) for $option, not $(echo $(cat "$work/named"))"
done

# The themes by name and a theme file; each name offered is one textreel
# takes (a value is read before -h ends the reading).
touch "$work/mine.json"
cd "$work" || exit 1
bash_offers --theme '' > "$work/bash"
fish_offers 'textreel --theme ' > "$work/fish"
for offered in auto dark light mine.json; do
  grep -q -x -e "$offered" "$work/bash" || fail "bash does not offer --theme $offered"
  grep -q -x -e "$offered" "$work/fish" || fail "fish does not offer --theme $offered"
done
for name in auto dark light; do
  "$textreel" --theme "$name" -h > /dev/null 2>&1 || fail "textreel refuses --theme $name"
done
grep -q -e '--theme=.*(auto dark light).*_files' "$zsh_file" ||
  fail "zsh does not offer the themes and files for --theme"

# --terminal takes keep only after "=": bash splits the word there.
[ "$(bash_offers --terminal = '')" = keep ] || fail "bash does not offer --terminal=keep"
bash_offers --terminal '' | grep -q -x keep && fail "bash offers keep after --terminal and a blank"
[ "$(fish_offers 'textreel --terminal=')" = --terminal=keep ] ||
  fail "fish does not offer --terminal=keep"
"$textreel" --terminal=keep -h > /dev/null 2>&1 || fail "textreel refuses --terminal=keep"

report completions
