#!/bin/sh
# What textreel tells about a run and how its framing options reach the
# reader: the summary line, the warnings about what the reader met, and
# pages framed by separators, count lines, a header and a range of frames.
# Usage: textreel_framing_test.sh TEXTREEL TESTDATA
set -u
textreel=$1
data=$2
# shellcheck source=../support/script_support.sh
. "$(dirname "$0")/../support/script_support.sh"
# Its cases are the classic page's, which textreel writes when told to.
textreel=$(classic_textreel "$textreel")

# frame_file NAME PRINTF-FORMAT: writes the file NAME in the work folder.
frame_file() {
  # shellcheck disable=SC2059
  printf "$2" > "$work/$1"
}

# expect STDERR-TEXT ARGS...: runs textreel on a page in the work folder,
# which must go through with exactly the given standard error ("" for
# nothing; lines apart by \n).
expect() {
  message=$1
  shift
  "$textreel" "$@" "$work/page.htm" > /dev/null 2> "$work/err" ||
    fail "textreel $* failed: $(cat "$work/err")"
  if [ -n "$message" ]; then
    printf '%b\n' "$message" | cmp -s - "$work/err" ||
      fail "textreel $* printed: $(cat "$work/err")"
  elif [ -s "$work/err" ]; then
    fail "textreel $* printed: $(cat "$work/err")"
  fi
}

# The page's size as the summary writes it.
page_size() {
  bytes=$(wc -c < "$work/page.htm")
  if [ "$bytes" -lt 1000 ]; then
    echo "$bytes bytes"
  else
    echo "$(((bytes + 500) / 1000)) KB"
  fi
}

# expect_summary TEXT ARGS...: --verbose tells "TEXT, page SIZE".
expect_summary() {
  text=$1
  shift
  "$textreel" --verbose "$@" "$work/page.htm" 2> "$work/err" ||
    fail "textreel $* failed: $(cat "$work/err")"
  printf 'textreel: %s, page %s\n' "$text" "$(page_size)" |
    cmp -s - "$work/err" || fail "textreel --verbose $* printed: $(cat "$work/err")"
}

example="$data/worked_example.txt"
golden="$data/worked_example_delta.htm"

# Every framing option, on a file that frames to the worked example's three
# frames, gives the worked example's page.
frame_file separated.txt 'abc\r\nde \r\n%%\r\nabX\r\nd\\ \r\n%%\r\nab"\r\nd\\ \r\n'
frame_file counted.txt '1\r\nabc\r\nde \r\n1\r\nabX\r\nd\\ \r\n1\r\nab"\r\nd\\ \r\n'
frame_file header.txt 'a header\r\nof two lines\r\n'
cat "$work/header.txt" "$example" > "$work/with-header.txt"
frame_file outer.txt 'zz\r\nzz\r\n'
cat "$work/outer.txt" "$example" "$work/outer.txt" > "$work/in-a-range.txt"
while read -r file options; do
  # shellcheck disable=SC2086
  expect "" $options "$work/$file"
  cmp -s "$golden" "$work/page.htm" || fail "$options: not the worked example's page"
done << 'EOF'
separated.txt --separator %
counted.txt --count-line --lines 3
with-header.txt --skip-lines 2 --lines 2
in-a-range.txt --first-frame 2 --last-frame 4 --lines 2
EOF

# The summary: frames, rows x columns, for count lines the running time
# (the ticks times the delay), and the page's size.
expect_summary "3 frames of 2 x 3" --lines 2 "$example"
frame_file ticks.txt '2\r\nabc\r\nde \r\n3\r\nabX\r\nd\\ \r\n1\r\nab"\r\nd\\ \r\n'
expect_summary "3 frames of 2 x 3, 0:03 at 500 ms" \
  --count-line --lines 3 --delay 500 "$work/ticks.txt"
frame_file long.txt '1000\r\nabc\r\nde \r\n'
expect_summary "1 frame of 2 x 3, 2:46:40 at 10000 ms" \
  --count-line --lines 3 --delay 10000 "$work/long.txt"
frame_file tall.txt 'a\r\n%%\r\nb\r\nc\r\nd\r\n%%\r\nef\r\n'
expect_summary "3 frames of 3 x 2" --separator % "$work/tall.txt"
# On a terminal the summary shows without --verbose; --quiet drops it.
if command -v script > /dev/null; then
  script -qec "'$textreel' --lines 2 '$example' '$work/page.htm'" /dev/null \
    > "$work/terminal"
  grep -q "^textreel: 3 frames of 2 x 3, page $(page_size)" "$work/terminal" ||
    fail "no summary on a terminal: $(cat "$work/terminal")"
  script -qec "'$textreel' --quiet --lines 2 '$example' '$work/page.htm'" \
    /dev/null > "$work/terminal"
  [ -s "$work/terminal" ] && fail "--quiet on a terminal: $(cat "$work/terminal")"
fi

# Warnings: always, but with --quiet. Each row: the file's bytes (a printf
# format), the options, then the warning.
long=$(printf '%0300d' 0)
wide=$(printf '%01001d' 0)
# 53 lines, which no frame of 2 to 50 lines divides.
prime=$(awk 'BEGIN { for (k = 0; k < 53; k++) printf "a\\r\\n" }')
while IFS='|' read -r bytes options warning; do
  frame_file warned.txt "$bytes"
  # shellcheck disable=SC2086
  expect "textreel: $warning" $options "$work/warned.txt"
  # shellcheck disable=SC2086
  expect "" --quiet $options "$work/warned.txt"
done << EOF
ab\r\ncd\r\nef\r\n|--lines 2|the last line makes no whole frame of 2; left out; frames of 3 lines would divide the file
ab\r\ncd\r\nef\r\ngh\r\nij\r\n|--lines 3|the last 2 lines make no whole frame of 3; left out; frames of 5 lines would divide the file
h\r\nab\r\ncd\r\nef\r\ngh\r\nij\r\nkl\r\nmn\r\n|--skip-lines 1 --lines 3|the last line makes no whole frame of 3; left out; frames of 7 lines would divide the file
$prime|--lines 2|the last line makes no whole frame of 2; left out
1\r\nab\r\ncd\r\n1\r\n|--count-line --lines 3|the last line makes no whole frame of 3; left out; frames of 2 or 4 lines would divide the file
ab\r\n$long\r\n|--lines 2|line 2 was longer than 255 bytes and was cut
ab\r\ncd\r\n$long\r\nef\r\n$long\r\ngh\r\n|--lines 2|2 lines were longer than 255 bytes and were cut, the first at line 3
x\r\nab\r\n2\r\ncd\r\n|--count-line --lines 2|1 count line held no number; its frame is shown for 1 tick
x\r\nab\r\n0\r\ncd\r\n3\r\nef\r\n|--count-line --lines 2|2 count lines held no number; their frames are shown for 1 tick
ab\r\ncd\r\nef\032gh\r\n|--lines 2|the data ends at a 0x1A byte inside a frame; its lines are left out
ab\r\ncd\r\n|--lines 1 --first-frame 3|--first-frame 3 is past the last frame; the page holds none
ab\r\n$wide\r\n|--format player --lines 1|line 2 was longer than 1000 columns and was cut
a\377b\r\n\300\r\n|--format player --encoding utf-8 --lines 1|2 byte sequences are no valid UTF-8; shown as U+FFFD
\033[2Ja\033[31mb\r\n|--format player --lines 1|1 escape sequence other than a colour was dropped
EOF
# A page of no frame says so on every road, beside what left the lines out.
for format in classic player svg; do
  frame_file none.txt ''
  expect "textreel: the page holds no frame" --format "$format" "$work/none.txt"
  frame_file none.txt 'ab\r\ncd\r\nef\r\n'
  expect "textreel: the last 3 lines make no whole frame of 25; left out; frames of 3 lines would divide the file\ntextreel: the page holds no frame" \
    --format "$format" --lines 25 "$work/none.txt"
  expect "textreel: the page holds no frame" \
    --format "$format" --lines 1 --skip-lines 5 "$work/none.txt"
done
# --encoding auto on a file that is not all UTF-8: the count, the first
# bad byte's line and column in characters, and the encoding chosen.
box=$(printf '\342\224\200\342\224\200')
frame_file mixed.txt "$box\r\n$box$box\r\n\342\224\r\n"
expect "textreel: the last line makes no whole frame of 2; left out; frames of 3 lines would divide the file\ntextreel: 1 byte sequence is no UTF-8 (the first at line 3, column 1) against 6 UTF-8 characters of more than one byte; the file is read as UTF-8\ntextreel: 1 byte sequence is no valid UTF-8; shown as U+FFFD" \
  --format player --lines 2 "$work/mixed.txt"
frame_file latin.txt 'caf\351\r\nna\357ve \342\224\200\r\n'
expect "textreel: 2 byte sequences are no UTF-8 (the first at line 1, column 4) against 1 UTF-8 character of more than one byte; the file is read as windows-1252" \
  --format svg --lines 1 "$work/latin.txt"
expect "" --format svg --lines 1 --encoding windows-1252 "$work/latin.txt"
# A cluster keeps 32 code points; the count of the rest is told, in the
# frames and in the title.
marks=$(awk 'BEGIN { for (k = 0; k < 10000; k++) printf "\314\201" }')
frame_file marked.txt "a$marks\r\nb\r\n"
expect "textreel: 1 grapheme cluster holds more than 32 code points; the 9969 past that are left out" \
  --format player --lines 2 "$work/marked.txt"
frame_file plain.txt 'ab\r\n'
expect "textreel: 1 grapheme cluster of the title holds more than 32 code points; the 9969 past that are left out" \
  --format svg --lines 1 --title "a$marks" "$work/plain.txt"
# The title is cut at 1000 columns, its tabs shown as blanks; both told.
expect "textreel: the title is 1200 columns wide; the columns past 1000 are left out" \
  --format player --lines 1 --title "$(printf '%01200d' 0)" "$work/plain.txt"
expect "textreel: 2 tabs of the title are shown as blanks to the next multiple of 8 columns" \
  --format svg --lines 1 --title "$(printf 'a\tb\tc')" "$work/plain.txt"
# An SVG past 1 MB takes a browser more than a few seconds to show: told.
awk 'BEGIN { srand(7); for (r = 0; r < 1200; r++) { s = ""
  for (c = 0; c < 1000; c++) s = s sprintf("%c", 97 + int(rand() * 26))
  print s } }' > "$work/large.txt"
"$textreel" --format svg --lines 25 "$work/large.txt" "$work/page.htm" \
  2> "$work/err" || fail "the large SVG failed: $(cat "$work/err")"
printf 'textreel: the SVG is %s; a browser takes more than a few seconds to show an SVG past 1 MB\n' \
  "$(page_size)" | cmp -s - "$work/err" ||
  fail "the large SVG printed: $(cat "$work/err")"
# A 0x1A between two frames leaves nothing out.
frame_file ended.txt 'ab\r\ncd\r\n\032ef\r\n'
expect "" --lines 2 "$work/ended.txt"
# Several at once, in the order the reader meets them.
frame_file several.txt "x\r\nab\r\n1\r\n$long\r\n1\r\n"
expect "textreel: the last line makes no whole frame of 2; left out; frames of 5 lines would divide the file\ntextreel: line 4 was longer than 255 bytes and was cut\ntextreel: 1 count line held no number; its frame is shown for 1 tick" \
  --count-line --lines 2 "$work/several.txt"

report "textreel framing"
