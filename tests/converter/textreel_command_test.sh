#!/bin/sh
# The textreel command as a user runs it: exit codes, messages and pages.
# Usage: textreel_command_test.sh TEXTREEL TESTDATA
set -u
textreel=$1
data=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect CODE STDERR-TEXT ARGS...: runs textreel, checks the exit code and
# that standard error is exactly the given line ("" for nothing).
expect() {
  code=$1
  message=$2
  shift 2
  "$textreel" "$@" > "$work/out" 2> "$work/err"
  got=$?
  [ "$got" -eq "$code" ] || fail "textreel $* exited $got, not $code"
  if [ -n "$message" ]; then
    printf '%s\n' "$message" | cmp -s - "$work/err" ||
      fail "textreel $* printed: $(cat "$work/err")"
  elif [ -s "$work/err" ]; then
    fail "textreel $* printed: $(cat "$work/err")"
  fi
}

frames="$data/worked_example.txt"
lines_message='Lines per frame value invalid  (0>lpf<51)  !'
delay_message='Delay value invalid  (0>lpf<10001)  !'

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
cmp -s "$data/worked_example_delta.htm" "$work/out" ||
  fail "page on standard output differs"
expect 0 "" --lines '$2' --delay '$12C' "$frames" -
grep -q '^var delay=300;' "$work/out" || fail "hexadecimal delay not decimal"

# Rejected settings: the field's message, exit 1, no page.
expect 1 "$lines_message" --lines 0 "$frames" "$work/no.htm"
expect 1 "$lines_message" --lines 51 "$frames" "$work/no.htm"
expect 1 "$lines_message" --lines '$33' "$frames" "$work/no.htm"
expect 1 "$lines_message" --lines '2 ' "$frames" "$work/no.htm"
expect 1 "$lines_message" --lines 0 --delay 0 "$frames" "$work/no.htm"
expect 1 "$delay_message" --delay 10001 "$frames" "$work/no.htm"
expect 1 "$delay_message" --delay 100000 "$frames" "$work/no.htm"
expect 1 "$delay_message" --delay=-5 "$frames" "$work/no.htm"
[ -e "$work/no.htm" ] && fail "a rejected setting wrote a page"

# Files that cannot be read or written.
expect 1 "textreel: cannot open frame file \"$work/missing.txt\": No such file or directory" \
  "$work/missing.txt" "$work/no.htm"
expect 1 "textreel: cannot read frame file \"$work\": Is a directory" \
  "$work" "$work/no.htm"
expect 1 "textreel: cannot create page \"$work/none/page.htm\": No such file or directory" \
  "$frames" "$work/none/page.htm"
[ -e "$work/no.htm" ] && fail "a failed run wrote a page"

# Usage.
"$textreel" > /dev/null 2>&1; [ $? -eq 2 ] || fail "no arguments is not a usage error"
"$textreel" --mode sideways "$frames" "$work/x.htm" > /dev/null 2>&1
[ $? -eq 2 ] || fail "an unknown mode is not a usage error"
"$textreel" --help > "$work/help" 2>&1 || fail "--help failed"
grep -q -- '--unlimited' "$work/help" || fail "--help shows no usage"

# Past the stream limits: the kept frames are told, and --unlimited keeps all.
# Every frame changes all 1600 cells: 6904 position bytes and 1601
# character bytes a frame, so frames 2 to 5 fit in 28000 bytes and 6 does not.
awk 'BEGIN { for (f = 0; f < 100; f++) for (r = 0; r < 20; r++) {
  s = ""; for (c = 0; c < 80; c++) s = s sprintf("%c", 65 + (f + c) % 26);
  print s } }' > "$work/busy.txt"
expect 0 "kept 5 of 100 frames; --unlimited keeps them all" \
  --lines 20 "$work/busy.txt" "$work/busy.htm"
expect 0 "" --lines 20 --unlimited "$work/busy.txt" "$work/busy.htm"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures"
  exit 1
fi
echo "all textreel command checks passed"
