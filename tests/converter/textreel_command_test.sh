#!/bin/sh
# The textreel command as a user runs it: exit codes, messages and pages,
# its options, and frame files read from standard input, pipes and devices.
# Usage: textreel_command_test.sh TEXTREEL TESTDATA
set -u
textreel=$1
data=$2
# shellcheck source=../support/script_support.sh
. "$(dirname "$0")/../support/script_support.sh"
# Its cases are the classic page's, which textreel writes when told to.
own_textreel=$textreel
textreel=$(classic_textreel "$textreel")

# What textreel reads on standard input in expect.
input=/dev/null

# expect CODE STDERR-TEXT ARGS...: runs textreel, checks the exit code and
# that standard error is exactly the given line ("" for nothing).
expect() {
  code=$1
  message=$2
  shift 2
  "$textreel" "$@" < "$input" > "$work/out" 2> "$work/err"
  got=$?
  [ "$got" -eq "$code" ] || fail "textreel $* exited $got, not $code"
  if [ -n "$message" ]; then
    printf '%s\n' "$message" | cmp -s - "$work/err" ||
      fail "textreel $* printed: $(cat "$work/err")"
  elif [ -s "$work/err" ]; then
    fail "textreel $* printed: $(cat "$work/err")"
  fi
}

# expect_page GOLDEN WHAT: the page on standard output is the golden one.
expect_page() {
  cmp -s "$data/$1" "$work/out" || fail "$2: the page differs from $1"
}

frames="$data/worked_example.txt"

# The worked example, both modes, byte for byte.
expect 0 "" --lines 2 "$frames" "$work/delta.htm"
cmp -s "$data/worked_example_delta.htm" "$work/delta.htm" ||
  fail "delta page differs"
expect 0 "" --mode keyframe --lines 2 "$frames" "$work/keyframe.htm"
cmp -s "$data/worked_example_keyframe.htm" "$work/keyframe.htm" ||
  fail "keyframe page differs"
expect 0 "" --lines ' +2' --delay ' 300' "$frames" -
grep -q '^var delay= 300;' "$work/out" || fail "delay text not kept"
expect 0 "" --lines 2 "$frames" -
expect_page worked_example_delta.htm "PAGE -"
expect 0 "" --lines '$2' --delay '$12C' "$frames" -
grep -q '^var delay=300;' "$work/out" || fail "hexadecimal delay not decimal"
# A delay text longer than the settings hold keeps the delay it gave.
expect 0 "" --lines 2 --delay "$(printf '%32s5' '')" "$frames" -
grep -q '^var delay=5;' "$work/out" || fail "32 blanks and 5 are not a delay of 5"
expect 0 "" --lines 2 --delay "$(printf '%30s1000' '')" "$frames" -
grep -q '^var delay=1000;' "$work/out" || fail "30 blanks and 1000 are not 1000"
# Options may follow the operands; a later one overrides an earlier one.
expect 0 "" "$frames" - --lines 3 --mode keyframe --lines=2 --mode=delta
expect_page worked_example_delta.htm "options after the operands"
# After --, names that start with a dash are operands.
cp "$frames" "$work/-frames.txt"
(cd "$work" && "$textreel" --lines 2 -- -frames.txt -page.htm) ||
  fail "-- did not end the options"
cmp -s "$data/worked_example_delta.htm" "$work/-page.htm" ||
  fail "the page after -- differs"

# Rejected --lines and --delay: the option, the value and the range,
# exit 1, no page.
while IFS='|' read -r value message; do
  expect 1 "textreel: $message" --lines "$value" "$frames" "$work/no.htm"
done << 'EOF'
0|--lines 0 is out of range (1 to 50)
51|--lines 51 is out of range (1 to 50)
$33|--lines $33 is out of range (1 to 50)
2 |--lines "2 " is not a number
x|--lines x is not a number
|--lines "" is not a number
EOF
while IFS='|' read -r value message; do
  expect 1 "textreel: $message" --delay "$value" "$frames" "$work/no.htm"
done << 'EOF'
0|--delay 0 is out of range (1 to 10000)
10001|--delay 10001 is out of range (1 to 10000)
100000|--delay 100000 is out of range (1 to 10000)
-5|--delay -5 is out of range (1 to 10000)
x|--delay x is not a number
EOF
expect 1 "textreel: --lines 1001 is out of range (1 to 1000)" \
  --format player --lines 1001 "$frames" "$work/no.htm"
[ -e "$work/no.htm" ] && fail "a rejected setting wrote a page"

# Usage errors: one line with the reason, exit 2, no page. Each row: the
# message, then the arguments, split at blanks; FRAMES stands for the frame
# file and PAGE for a page.
while IFS='|' read -r message arguments; do
  # shellcheck disable=SC2086
  set -- $arguments
  for argument; do
    shift
    case $argument in
      FRAMES) set -- "$@" "$frames" ;;
      PAGE) set -- "$@" "$work/no.htm" ;;
      *) set -- "$@" "$argument" ;;
    esac
  done
  expect 2 "textreel: $message" "$@"
done << 'EOF'
no FRAMEFILE and PAGE given (textreel --help tells how to call it)|
no PAGE given after FRAMEFILE|FRAMES
unexpected argument extra.htm after FRAMEFILE and PAGE|FRAMES PAGE extra.htm
unknown option -x.htm (a name that starts with - goes after --, as in textreel -- -name.txt page.htm)|FRAMES -x.htm
unknown option --lnes|--lnes 2 FRAMES PAGE
unknown option --lines2|--lines2 FRAMES PAGE
--lines needs a value|FRAMES PAGE --lines
--unlimited takes no value|--unlimited=yes FRAMES PAGE
--mode takes delta or keyframe, not sideways|--mode sideways FRAMES PAGE
--mode takes delta or keyframe, not Delta|--mode Delta FRAMES PAGE
--mode takes delta or keyframe, not ""|--mode= FRAMES PAGE
--separator and --lines do not go together: a separator line ends each frame|--separator % --lines 2 FRAMES PAGE
--count-line needs --lines 2 or more: the count line is not a row|--count-line --lines 1 FRAMES PAGE
--count-line needs --lines 2 or more: the count line is not a row|--count-line --lines $1 FRAMES PAGE
--first-frame 5 is after --last-frame 3|--first-frame 5 --last-frame 3 FRAMES PAGE
--first-frame 0 is out of range (1 or more)|--first-frame 0 FRAMES PAGE
--last-frame 0 is out of range (1 or more)|--last-frame 0 FRAMES PAGE
--skip-lines -1 is not a number (decimal digits only)|--skip-lines -1 FRAMES PAGE
--skip-lines $10 is not a number (decimal digits only)|--skip-lines $10 FRAMES PAGE
--first-frame +2 is not a number (decimal digits only)|--first-frame +2 FRAMES PAGE
--last-frame 99999999999999999999 is too large|--last-frame 99999999999999999999 FRAMES PAGE
--max-input 0 is out of range (1 byte or more)|--max-input 0 FRAMES PAGE
--max-input 1T is not a size (bytes, or a number with K, M or G)|--max-input 1T FRAMES PAGE
--max-input 99999999999G is too large|--max-input 99999999999G FRAMES PAGE
--max-size 0 is out of range (1 byte or more)|--format svg --max-size 0 FRAMES PAGE
--max-size 5T is not a size (bytes, or a number with K, M or G)|--format svg --max-size 5T FRAMES PAGE
--quiet and --verbose do not go together|--quiet --verbose FRAMES PAGE
--format takes classic, player, svg, json, fragment, reel, gif or webp, not sideways|--format sideways FRAMES PAGE
--encoding takes auto, utf-8 or windows-1252, not latin1|--format player --encoding latin1 FRAMES PAGE
the classic page holds one byte a cell, shown as windows-1252; --format player reads the frame file as UTF-8|--encoding utf-8 FRAMES PAGE
the classic page holds one byte a cell, shown as windows-1252; --format player reads the frame file as UTF-8|--format player --encoding auto --format classic FRAMES PAGE
--title is for the player page, the SVG, the JSON, the GIF and the WebP (any --format but classic)|--title x FRAMES PAGE
--poster is for the player page and the SVG (--format player or svg)|--poster 2 FRAMES PAGE
--loop is for the player page, the SVG, the GIF and the WebP (--format player, svg, gif or webp)|--format json --loop once FRAMES PAGE
--mode is for the classic page (--format classic)|--format player --mode delta FRAMES PAGE
--unlimited is for the classic page (--format classic)|--unlimited --format player FRAMES PAGE
--loop takes forever, once or a number of plays, not 0|--format player --loop 0 FRAMES PAGE
--poster 0 is out of range (1 or more)|--format player --poster 0 FRAMES PAGE
--still is for the SVG (--format svg)|--format player --still 2 FRAMES PAGE
--still 0 is out of range (1 or more)|--format svg --still 0 FRAMES PAGE
--jobs takes 1 to 1024 threads, not 0|--jobs 0 FRAMES PAGE
--jobs takes 1 to 1024 threads, not 1025|--jobs 1025 FRAMES PAGE
--jobs takes 1 to 1024 threads, not many|--jobs many FRAMES PAGE
EOF
long_separator=$(printf '%0256d' 0)
expect 2 "textreel: --separator is 256 bytes long; a line keeps at most 255" \
  --separator "$long_separator" "$frames" "$work/no.htm"
expect 2 "textreel: --separator holds a line end or 0x1A, which no line can hold" \
  --separator "$(printf 'a\rb')" "$frames" "$work/no.htm"
expect 2 'textreel: --mode takes delta or keyframe, not "a\x09b\\"' \
  --mode "$(printf 'a\tb\\')" "$frames" "$work/no.htm"
[ -e "$work/no.htm" ] && fail "a usage error wrote a page"

# --jobs: a lifted page of many frames is the same on any number of
# threads, and so is a capped one.
awk 'BEGIN { for (f = 0; f < 3000; f++) for (r = 0; r < 3; r++)
  printf "%s#%d\n", substr("................", 1 + (f + r) % 16), r }' \
  > "$work/many.txt"
for mode in delta keyframe; do
  expect 0 "" --quiet --unlimited --mode "$mode" --lines 3 --jobs 1 \
    "$work/many.txt" "$work/one.htm"
  for jobs in 2 7; do
    expect 0 "" --quiet --unlimited --mode "$mode" --lines 3 --jobs "$jobs" \
      "$work/many.txt" "$work/many.htm"
    cmp -s "$work/one.htm" "$work/many.htm" ||
      fail "--mode $mode --jobs $jobs: another page than on one thread"
  done
done
expect 0 "" --quiet --lines 3 --jobs 1 "$work/many.txt" "$work/one.htm"
expect 0 "" --quiet --lines 3 --jobs 4 "$work/many.txt" "$work/many.htm"
cmp -s "$work/one.htm" "$work/many.htm" || fail "a capped page differs with --jobs"

# The player page: the classic page's framing options and its own; a
# classic page with --encoding windows-1252 is the classic page.
expect 0 "" --format player --lines 2 --title "a <b>" --loop 3 --poster 2 \
  --encoding windows-1252 --delay 67 "$frames" "$work/player.htm"
grep -q '^<!doctype html>' "$work/player.htm" || fail "no player page"
grep -q '<title>a &lt;b&gt;</title>' "$work/player.htm" ||
  fail "the player page's title is not escaped"
expect 0 "" --lines 2 --encoding windows-1252 "$frames" -
expect_page worked_example_delta.htm "--encoding windows-1252"

# The look: the title's default is the file's name without its extension,
# and a theme file that cannot be read or is no theme fails, writing none.
expect 0 "" --format player --lines 2 --encoding windows-1252 "$frames" "$work/look.htm"
grep -q '<title>worked_example</title>' "$work/look.htm" ||
  fail "the default title keeps the extension"
expect 1 "textreel: cannot read theme file \"$work/none.json\": No such file or directory" \
  --format svg --theme "$work/none.json" --lines 2 "$frames" "$work/themed.svg"
printf '{"fg": "#000000", "bg": "#ffffff", "palette": "#000000:#111111"}' > "$work/two.json"
expect 1 "textreel: cannot read theme file \"$work/two.json\": its palette has 2 colours; a theme has 8 or 16" \
  --format player --theme "$work/two.json" --lines 2 "$frames" "$work/themed.htm"
[ -e "$work/themed.htm" ] && fail "a page was written with a theme that is none"

# --max-size: an SVG one byte too large for its budget merges a frame,
# says so and fits; one whose first frame alone is too large is not
# written.
film="$work/film.txt"
for f in $(seq 1 40); do
  printf 'frame %s of the film\n%*s*\n' "$f" "$f" ""
done > "$film"
expect 0 "" --format svg --lines 2 "$film" "$work/whole.svg"
whole=$(wc -c < "$work/whole.svg")
"$own_textreel" --lines 2 --max-size $((whole - 1)) "$film" "$work/fitted.svg" \
  2> "$work/err" || fail "textreel --max-size $((whole - 1)) failed"
[ "$(wc -c < "$work/fitted.svg")" -le $((whole - 1)) ] ||
  fail "--max-size $((whole - 1)) wrote $(wc -c < "$work/fitted.svg") bytes"
grep -q "^textreel: to fit --max-size $((whole - 1)) ($((whole - 1)) bytes), 1 of the 40 frames, the shortest, were merged into the frames before them; the SVG takes $(wc -c < "$work/fitted.svg") bytes\$" "$work/err" ||
  fail "--max-size told: $(cat "$work/err")"
expect 1 "textreel: cannot write \"$work/tiny.svg\": its first frame alone takes more than --max-size allows" \
  --format svg --lines 2 --max-size 100 "$film" "$work/tiny.svg"
[ -e "$work/tiny.svg" ] && fail "an SVG past --max-size was written"

# Help and version: plain text on standard output.
expect 0 "" --help
for option in --mode --lines --delay --unlimited --count-line --separator \
  --skip-lines --first-frame --last-frame --max-input --verbose --quiet \
  --format --encoding --title --loop --poster --still --max-size --theme \
  --font svg \
  --help --version '-V, --version' '  --  ' 'default 1G' 'Exit status'; do
  grep -q -e "$option" "$work/out" || fail "--help does not tell $option"
done
grep -q -e '->' -e '{' "$work/out" && fail "--help shows a value map"
expect 0 "" --lines 0 --help
expect 0 "" --version
grep -q '^textreel [0-9][0-9.]*$' "$work/out" || fail "--version: $(cat "$work/out")"
cp "$work/out" "$work/version"
expect 0 "" -V
cmp -s "$work/version" "$work/out" || fail "-V is not --version: $(cat "$work/out")"

# Files that cannot be read or written; a name shows its control bytes
# escaped, so that the message stays one line.
expect 1 "textreel: cannot open frame file \"$work/missing.txt\": No such file or directory" \
  "$work/missing.txt" "$work/no.htm"
expect 1 "textreel: cannot open frame file \"$work/a\\x0Aname\\x09\\\\\\\".txt\": No such file or directory" \
  "$work/a
name	\\\".txt" "$work/no.htm"
expect 1 "textreel: cannot read frame file \"$work\": Is a directory" \
  "$work" "$work/no.htm"
expect 1 "textreel: cannot create page \"$work/none/page.htm\": No such file or directory" \
  --lines 2 "$frames" "$work/none/page.htm"
[ -e "$work/no.htm" ] && fail "a failed run wrote a page"

# A C1 control or a control of the text's direction in a name shows as the
# bytes of its UTF-8, like a control byte: a terminal would run a CSI
# (U+009B) or break the line at a NEL (U+0085) or a line separator
# (U+2028), and an override (U+202E)
# would show the name backwards. Other UTF-8 and bytes that are no UTF-8
# stay as they are. Each row: the bytes in the name, then what the message
# shows, both as printf formats.
while IFS='|' read -r bytes shown; do
  # shellcheck disable=SC2059
  name="$work/a$(printf "$bytes")b.txt"
  # shellcheck disable=SC2059
  expect 1 "textreel: cannot open frame file \"$work/a$(printf "$shown")b.txt\": No such file or directory" \
    "$name" "$work/no.htm"
done << 'EOF'
\302\200|\\xC2\\x80
\302\205|\\xC2\\x85
\302\233|\\xC2\\x9B
\302\23331m|\\xC2\\x9B31m
\302\237|\\xC2\\x9F
\330\234|\\xD8\\x9C
\342\200\216|\\xE2\\x80\\x8E
\342\200\217|\\xE2\\x80\\x8F
\342\200\250|\\xE2\\x80\\xA8
\342\200\251|\\xE2\\x80\\xA9
\342\200\252|\\xE2\\x80\\xAA
\342\200\256|\\xE2\\x80\\xAE
\342\201\246|\\xE2\\x81\\xA6
\342\201\251|\\xE2\\x81\\xA9
\033\302\205|\\x1B\\xC2\\x85
\342\302\205|\342\\xC2\\x85
\302\240|\302\240
\303\251|\303\251
\342\200\215|\342\200\215
\342\200\257|\342\200\257
\342\201\245|\342\201\245
\233|\233
\302|\302
EOF
expect 2 'textreel: --mode takes delta or keyframe, not "delta\xE2\x80\xAE"' \
  --mode "$(printf 'delta\342\200\256')" "$frames" "$work/no.htm"

# A page that cannot be created is told before the run: before a frame
# file that fails (here past --max-input) and before the warnings about
# the frames (here 2 lines left over), in every format.
expect 1 "textreel: cannot create page \"$work/none/page.htm\": No such file or directory" \
  --max-input 1M /dev/zero "$work/none/page.htm"
mkdir "$work/folder"
for format in classic player svg; do
  expect 1 "textreel: cannot create page \"$work/folder\": Is a directory" \
    --format "$format" --lines 4 "$frames" "$work/folder"
done
expect 1 "textreel: cannot create page \"$work/folder\": Is a directory" \
  --unlimited --lines 4 "$frames" "$work/folder"
# An empty PAGE names no file, and nothing is made where textreel runs.
here=$(pwd)
cd "$work/folder" || exit 1
for format in classic player svg; do
  expect 2 'textreel: PAGE "" names no file (- writes to standard output)' \
    --format "$format" --lines 2 "$frames" ""
done
cd "$here" || exit 1
[ -z "$(ls -A "$work/folder")" ] ||
  fail "an empty PAGE left $(ls -A "$work/folder")"

# A PAGE that is the FRAMEFILE, by its own path, a symbolic link or a hard
# link, would replace the frames with their page: refused as cp refuses,
# the file kept, no temporary file made.
cp "$frames" "$work/own.txt"
ln -s own.txt "$work/own-link.htm"
ln "$work/own.txt" "$work/own-hard.htm"
for format in classic player svg; do
  for page in own.txt own-link.htm own-hard.htm; do
    expect 2 "textreel: FRAMEFILE \"$work/own.txt\" and PAGE \"$work/$page\" are the same file; the page would replace it" \
      --format "$format" --lines 2 "$work/own.txt" "$work/$page"
    cmp -s "$frames" "$work/own.txt" ||
      fail "--format $format, PAGE $page: the frame file changed"
  done
done
[ -L "$work/own-link.htm" ] || fail "the link to the frame file was replaced"
[ -z "$(find "$work" -name '.*')" ] ||
  fail "a refused PAGE left $(find "$work" -name '.*')"

# --poster and --still name a frame of the page, which is known once the
# frame file is read (3 frames of 2 lines here): one past the last is a
# usage error naming the count, and the page is not written. Frame 1 is
# always there, the blank frame of a page of none.
printf '%s\n' "an earlier page" > "$work/old.htm"
while IFS='|' read -r message arguments; do
  # shellcheck disable=SC2086
  expect 2 "textreel: $message" $arguments "$frames" "$work/old.htm"
  printf '%s\n' "an earlier page" | cmp -s - "$work/old.htm" ||
    fail "$arguments: the old page changed"
done << 'EOF'
--still 4 is past the last frame; the page holds 3 frames|--format svg --lines 2 --still 4
--still 2 is past the last frame; the page holds 1 frame|--format svg --lines 2 --last-frame 1 --still 2
--poster 4 is past the last frame; the page holds 3 frames|--format player --lines 2 --poster 4
--poster 50 is past the last frame; the page holds 3 frames|--format svg --lines 2 --poster 50
--poster 2 is past the last frame; the page holds none|--format player --lines 2 --first-frame 4 --poster 2
EOF
[ -z "$(find "$work" -name '.*')" ] ||
  fail "a frame past the last left $(find "$work" -name '.*')"
expect 0 "" --format svg --lines 2 --still 3 "$frames" "$work/still.svg"
expect 0 "" --format player --lines 2 --poster 3 "$frames" "$work/poster.htm"
: > "$work/nothing.txt"
expect 0 "textreel: the page holds no frame" --format svg --poster 1 "$work/nothing.txt" "$work/nothing.svg"

# Standard input, a pipe, a FIFO and a character device are read to their
# end first, then converted like the file.
input=$frames
expect 0 "" --lines 2 - -
expect_page worked_example_delta.htm "FRAMEFILE - from a file"
input=/dev/null
cat "$frames" | "$textreel" --lines 2 - - > "$work/out" ||
  fail "FRAMEFILE - from a pipe failed"
expect_page worked_example_delta.htm "FRAMEFILE - from a pipe"
mkfifo "$work/fifo"
cat "$frames" > "$work/fifo" &
expect 0 "" --lines 2 "$work/fifo" -
wait
expect_page worked_example_delta.htm "a FIFO as FRAMEFILE"
: > "$work/empty.txt"
expect 0 "textreel: the page holds no frame" "$work/empty.txt" "$work/empty.htm"
expect 0 "textreel: the page holds no frame" /dev/null -
cmp -s "$work/empty.htm" "$work/out" || fail "/dev/null is not an empty file"
# An input that does not end, or passes --max-input, ends the run.
expect 1 "textreel: cannot read frame file \"/dev/zero\": it holds more than 1 MiB, the --max-input limit" \
  --max-input 1M /dev/zero "$work/no.htm"
yes | "$textreel" --max-input 64k - "$work/no.htm" 2> "$work/err"
[ $? -eq 1 ] || fail "yes | textreel did not exit 1"
printf '%s\n' 'textreel: cannot read frame file "standard input": it holds more than 64 KiB, the --max-input limit' |
  cmp -s - "$work/err" || fail "yes | textreel printed: $(cat "$work/err")"
input=$frames
expect 0 "" --lines 2 --max-input 30 - -
expect_page worked_example_delta.htm "an input of exactly --max-input"
expect 1 'textreel: cannot read frame file "standard input": it holds more than 29 bytes, the --max-input limit' \
  --lines 2 --max-input 29 - "$work/no.htm"
input=/dev/null
[ -e "$work/no.htm" ] && fail "a failed input wrote a page"

# Past the stream limits: the kept frames are told, and --unlimited keeps all.
# Every frame changes all 1600 cells: 6904 position bytes and 1601
# character bytes a frame, so frames 2 to 5 fit in 28000 bytes and 6 does not.
awk 'BEGIN { for (f = 0; f < 100; f++) for (r = 0; r < 20; r++) {
  s = ""; for (c = 0; c < 80; c++) s = s sprintf("%c", 65 + (f + c) % 26);
  print s } }' > "$work/busy.txt"
expect 0 "textreel: kept 5 of 100 frames; --unlimited keeps them all" \
  --lines 20 "$work/busy.txt" "$work/busy.htm"
expect 0 "" --lines 20 --quiet "$work/busy.txt" "$work/busy.htm"
expect 0 "" --lines 20 --unlimited "$work/busy.txt" "$work/busy.htm"

# Recordings: found from the first line, read from a file or a pipe; the
# classic page refuses them with exit 2 and writes nothing.
printf '%s\n%s\n%s\n%s\n%s' '{"version": 2, "width": 8, "height": 2}' \
  '[0.5, "o", "hi"]' '[1, "x", "0"]' '[1.5, "q", "?"]' '[2, "o", "\r\nthere' \
  > "$work/talk.cast"
expect 2 "textreel: cannot make a classic page of \"$work/talk.cast\": it is a terminal recording, and the classic page holds one byte a cell; --format player plays it" \
  "$work/talk.cast" "$work/talk.htm"
[ -e "$work/talk.htm" ] && fail "a refused recording wrote a page"
expect 0 "textreel: recording \"$work/talk.cast\": line 5 is cut off; the events before it are kept
textreel: recording \"$work/talk.cast\": 1 event of an unknown code ignored (the first \"q\")" \
  --format json "$work/talk.cast" "$work/talk.json"
input=$work/talk.cast
expect 0 "" --quiet --format player - "$work/talk.htm"
grep -q 'talk' "$work/talk.htm" && fail "a recording from standard input is titled by its file"
input=/dev/null
printf '%s\n' '{"version": 2, "width": 8}' > "$work/bad.cast"
expect 1 "textreel: cannot read recording \"$work/bad.cast\": line 1: the header has no height" \
  --format svg "$work/bad.cast" "$work/bad.svg"
[ -e "$work/bad.svg" ] && fail "a bad recording wrote an SVG"
# A typescript needs its timing file.
printf 'Script started on 2026-12-25 [COLUMNS="8" LINES="2"]\nhi' > "$work/ts"
printf '0.5 2\n' > "$work/ts.tm"
expect 0 "" --format json --timing "$work/ts.tm" "$work/ts" "$work/ts.json"
expect 1 "textreel: cannot open timing file \"$work/none.tm\": No such file or directory" \
  --format json --timing "$work/none.tm" "$work/ts" "$work/ts.json"

# Without --format, the format follows PAGE's name: .svg an SVG, .json the
# reel as JSON, anything else the player page; --mode or --unlimited name
# the classic page. A UTF-8 frame file made a classic page is told.
for page in film.svg film.SVG film.json film.htm film.html film; do
  "$own_textreel" --lines 2 "$frames" "$work/$page" 2> "$work/err" ||
    fail "textreel $page failed: $(cat "$work/err")"
done
head -c 80 "$work/film.svg" | grep -q '<svg' || fail "film.svg is no SVG"
head -c 80 "$work/film.SVG" | grep -q '<svg' || fail "film.SVG is no SVG"
head -c 11 "$work/film.json" | grep -q '"version"' || fail "film.json is no JSON"
for page in film.htm film.html film; do
  grep -q 'text-reel\|id="screen"' "$work/$page" || fail "$page is no player page"
done
"$own_textreel" --lines 2 --mode delta "$frames" - > "$work/out"
expect_page worked_example_delta.htm "--mode without --format"
"$own_textreel" --lines 2 --unlimited "$frames" - > "$work/out"
cmp -s "$work/out" "$work/film.htm" && fail "--unlimited without --format is no classic page"
printf 'caf\303\251\n' > "$work/utf8.txt"
expect 0 "textreel: the frame file is UTF-8, and the classic page shows each of its bytes as a windows-1252 character; --format player shows its characters" \
  --lines 1 "$work/utf8.txt" "$work/utf8.htm"
expect 0 "" --lines 1 --encoding windows-1252 "$work/utf8.txt" "$work/utf8.htm"
expect 0 "" --lines 1 --format player "$work/utf8.txt" "$work/utf8.htm"

report "textreel command"
