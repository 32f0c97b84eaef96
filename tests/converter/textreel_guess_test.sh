#!/bin/sh
# The framing textreel guesses for a frame file given no framing option:
# what the summary says it guessed, the warning for a file it cannot
# frame, --lines auto for the classic page, and no guess for a recording.
# Usage: textreel_guess_test.sh TEXTREEL TESTDATA
set -u
textreel=$1
data=$2
# shellcheck source=../support/script_support.sh
. "$(dirname "$0")/../support/script_support.sh"

# expect_told FILE TOLD ARGS...: textreel --verbose ARGS... FILE PAGE goes
# through and tells TOLD (lines apart by \n) before its summary line.
expect_told() {
  file=$1
  told=$2
  shift 2
  "$textreel" --verbose "$@" "$file" "$work/page" > /dev/null 2> "$work/err" ||
    fail "textreel $* $file failed: $(cat "$work/err")"
  sed '$d' "$work/err" > "$work/told"
  printf '%b\n' "$told" | cmp -s - "$work/told" ||
    fail "textreel $* on $(basename "$file") told: $(cat "$work/err")"
}

# Each row, apart by ';': the stand-in's lines (a printf format), the
# options, and what is told. Each stand-in is made to be framed one way.
prose=$(awk 'BEGIN { for (k = 0; k < 12; k++) {
  printf "%s\\n", substr("the quick brown fox jumps over the lazy dog and more", 1, 10 + k * 7 % 40) } }')
while IFS=';' read -r lines options told; do
  # shellcheck disable=SC2059
  printf "$lines" > "$work/frames.txt"
  # shellcheck disable=SC2086
  expect_told "$work/frames.txt" "$told" $options
done << EOF
3\n o\n/|\\\\\n/ \\\\\n o\n-|-\n |\n;;textreel: guessed --lines 3 --skip-lines 1 (2 frames)
2\nab\ncd\n5\nef\ngh\n1\nij\nkl\n;;textreel: guessed --count-line --lines 3 (3 frames)
roses are red\nviolets are blue\n%%\none line\n%%\nand the\nlast one\n;--format svg;textreel: guessed --separator '%' (3 frames)
roses are red\nviolets are blue\n%%\none line\n%%\nand the\nlast one\n;--format classic --lines auto;textreel: guessed --separator '%' (3 frames)
2\nab\ncd\n5\nef\ngh\n1\nij\nkl\n;--terminal;textreel: guessed --count-line --lines 3 (3 frames)
$prose;--format json;textreel: found no framing in the lines (a first line giving the height, count lines, a separator line or a shape that repeats); shown as one frame of all 12 lines\ntextreel: guessed --lines 12 (1 frame)
EOF

# The example film: frames of 8 lines, a box and a caption around a ball.
expect_told "$data/../../examples/bouncing-ball.txt" \
  "textreel: guessed --lines 8 (6 frames)"
# A film read from standard input is guessed and then read again.
"$textreel" --verbose - "$work/page" < "$data/../../examples/bouncing-ball.txt" \
  2> "$work/err" > /dev/null || fail "standard input failed: $(cat "$work/err")"
grep -qx "textreel: guessed --lines 8 (6 frames)" "$work/err" ||
  fail "standard input told: $(cat "$work/err")"
# Given framing, the classic page's default and a recording guess nothing.
printf '{"version": 2, "width": 4, "height": 1}\n[0.5, "o", "hi"]\n' > "$work/film.cast"
for run in "--lines 2 $data/worked_example.txt" \
  "--format classic $data/worked_example.txt" "$work/film.cast"; do
  # shellcheck disable=SC2086
  "$textreel" --verbose $run "$work/page" > /dev/null 2> "$work/err" ||
    fail "textreel $run failed: $(cat "$work/err")"
  grep -q "guessed\|found no framing" "$work/err" &&
    fail "textreel $run guessed: $(cat "$work/err")"
done
# --quiet tells nothing of the guess, not even that it found no framing.
printf '%s\n' "$prose" > "$work/prose.txt"
"$textreel" --quiet "$work/prose.txt" "$work/page" 2> "$work/err" ||
  fail "--quiet failed: $(cat "$work/err")"
[ -s "$work/err" ] && fail "--quiet told: $(cat "$work/err")"

report "textreel guess"
