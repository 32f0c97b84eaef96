#!/bin/sh
# The textreel command where its page cannot simply be replaced: a path
# that names one of its descriptors, a FIFO, a file size limit, a signal
# while the page is written, names as long as a folder takes.
# Usage: textreel_faults_test.sh TEXTREEL TESTDATA PAUSE_AT_FSYNC
set -u
textreel=$1
data=$2
pause_at_fsync=$3
# shellcheck source=../support/script_support.sh
. "$(dirname "$0")/../support/script_support.sh"
# Its cases are the classic page's, which textreel writes when told to.
textreel=$(classic_textreel "$textreel")

frames="$data/worked_example.txt"
page="$data/worked_example_delta.htm"
old_page="an earlier page"

# no_temporary_file WHAT: the folder holds no hidden temporary page.
no_temporary_file() {
  leftover=$(find "$work" -mindepth 1 -name '.*')
  [ -z "$leftover" ] || fail "$1 left $leftover behind"
  find "$work" -mindepth 1 -name '.*' -exec rm -f {} +
}

# A page path that names a descriptor is written through it, appending
# where it was opened to append, as PAGE - is: the log keeps its line.
# Each row: the page path, then the redirection that opens the descriptor.
while read -r path redirection; do
  printf 'an earlier line\n' > "$work/log"
  eval "\"\$textreel\" --lines 2 \"\$frames\" $path $redirection" \
    2> "$work/err" || fail "$path: textreel failed: $(cat "$work/err")"
  { printf 'an earlier line\n'; cat "$page"; } | cmp -s - "$work/log" ||
    fail "$path $redirection: the log is not its earlier line and the page"
done << 'EOF'
/dev/stdout >> "$work/log"
/dev/stderr 2>> "$work/log"
/dev/fd/1 >> "$work/log"
/proc/self/fd/1 >> "$work/log"
/dev/fd/5 5>> "$work/log"
EOF
# /proc/PID/fd/N with textreel's own PID: the shell's, which exec keeps.
printf 'an earlier line\n' > "$work/log"
sh -c 'exec "$0" --lines 2 "$1" "/proc/$$/fd/1"' "$textreel" "$frames" \
  >> "$work/log" || fail "/proc/PID/fd/1: textreel failed"
{ printf 'an earlier line\n'; cat "$page"; } | cmp -s - "$work/log" ||
  fail "/proc/PID/fd/1: the log is not its earlier line and the page"
# Into a pipe, where no file could be replaced.
"$textreel" --lines 2 "$frames" /dev/stdout | cat > "$work/piped"
cmp -s "$page" "$work/piped" || fail "/dev/stdout into a pipe"
# A FIFO as the page is written through and stays a FIFO.
mkfifo "$work/fifo"
cat "$work/fifo" > "$work/from-fifo" &
"$textreel" --lines 2 "$frames" "$work/fifo" || fail "a FIFO page failed"
wait
cmp -s "$page" "$work/from-fifo" || fail "the FIFO did not carry the page"
[ -p "$work/fifo" ] || fail "the FIFO was replaced"
no_temporary_file "writing through descriptors"

# A file size limit: the write fails with its reason instead of SIGXFSZ.
# The page of 100 frames that change every cell is far past 1 block.
awk 'BEGIN { for (f = 0; f < 100; f++) print (f % 2 ? "abcdefgh" : "ABCDEFGH") }' \
  > "$work/blinking.txt"
printf '%s\n' "$old_page" > "$work/page.htm"
(ulimit -f 1 && "$textreel" --lines 1 "$work/blinking.txt" "$work/page.htm") \
  2> "$work/err"
code=$?
[ "$code" -eq 1 ] || fail "past ulimit -f: exit status $code, not 1"
printf 'textreel: cannot write page "%s": File too large\n' "$work/page.htm" |
  cmp -s - "$work/err" || fail "past ulimit -f: $(cat "$work/err")"
printf '%s\n' "$old_page" | cmp -s - "$work/page.htm" ||
  fail "past ulimit -f: the old page changed"
no_temporary_file "past ulimit -f"

# Memory running out (ulimit -v): the run ends with its reason and status 1
# on one thread and on several, takes back the page it had begun and leaves
# the old one. Each of the 20 frames, held for 5000 ticks, repeats its 1040
# changes every tick in keyframe mode: a character stream of about 100 MB,
# held whole, where textreel starts in a few. An address sanitizer's build
# cannot start within any such limit; it is left out.
awk 'BEGIN {
  for (f = 0; f < 20; f++) {
    print 5000
    for (r = 0; r < 13; r++) {
      row = ""
      for (c = 0; c < 80; c++) row = row sprintf("%c", 97 + (f * 7 + r * 3 + c) % 26)
      print row
    }
  }
}' > "$work/held.txt"
if (ulimit -v 65536 && "$textreel" --version > /dev/null 2>&1); then
  for jobs in 1 4; do
    printf '%s\n' "$old_page" > "$work/page.htm"
    (ulimit -v 65536 && "$textreel" --lines 14 --count-line --mode keyframe \
      --unlimited --jobs "$jobs" "$work/held.txt" "$work/page.htm") \
      2> "$work/err"
    code=$?
    [ "$code" -eq 1 ] || fail "out of memory, $jobs jobs: exit status $code"
    printf 'textreel: cannot convert frame file "%s": Cannot allocate memory\n' \
      "$work/held.txt" | cmp -s - "$work/err" ||
      fail "out of memory, $jobs jobs: $(cat "$work/err")"
    printf '%s\n' "$old_page" | cmp -s - "$work/page.htm" ||
      fail "out of memory, $jobs jobs: the old page changed"
    no_temporary_file "out of memory, $jobs jobs"
  done
else
  echo "skipped: textreel does not start within ulimit -v 65536"
fi

# A signal while the page is written: textreel pauses once the temporary
# file is whole (pause_at_fsync), is signalled there, removes the file and
# ends of the signal; the old page stays. env gives textreel the default
# action of every signal, which a background job would not have, or, in
# the last row, ignores SIGHUP as nohup does: SIGHUP then does nothing and
# the SIGTERM after it ends textreel. The signals that end a process from
# outside it are all in the table: a terminal's (HUP, INT, QUIT), a
# broken pipe, kill's (TERM, USR1, USR2), the timers' (ALRM, VTALRM,
# PROF) and the CPU time limit's (XCPU, as ulimit -t sends it). QUIT and
# XCPU would dump a core, which no test needs.
ulimit -c 0
# ASan wants to be the first library loaded; the preloaded one comes first.
ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"
export ASAN_OPTIONS
mkfifo "$work/synced"
while read -r status env_option signals; do
  printf '%s\n' "$old_page" > "$work/page.htm"
  env "$env_option" LD_PRELOAD="$pause_at_fsync" \
    "$textreel" --lines 2 "$frames" "$work/page.htm" 3> "$work/synced" &
  pid=$!
  if read -r line < "$work/synced"; then
    for signal in $signals; do kill -s "$signal" "$pid"; done
  else
    fail "$signals: textreel ended before its page was written"
  fi
  wait "$pid"
  code=$?
  [ "$code" -eq "$status" ] || fail "$signals: exit status $code, not $status"
  printf '%s\n' "$old_page" | cmp -s - "$work/page.htm" ||
    fail "$signals: the old page changed"
  no_temporary_file "$signals"
done << 'EOF'
129 --default-signal HUP
130 --default-signal INT
131 --default-signal QUIT
141 --default-signal PIPE
142 --default-signal ALRM
143 --default-signal TERM
138 --default-signal USR1
140 --default-signal USR2
152 --default-signal XCPU
154 --default-signal VTALRM
155 --default-signal PROF
143 --ignore-signal=HUP HUP TERM
EOF

# Names as long as the folder takes (255 bytes here) are written, though
# "." NAME ".XXXXXX" would not fit; one byte more is the folder's refusal.
for length in 248 255; do
  name=$(printf "%0${length}d" 0)
  "$textreel" --lines 2 "$frames" "$work/$name" 2> "$work/err" ||
    fail "a name of $length bytes: $(cat "$work/err")"
  cmp -s "$page" "$work/$name" || fail "a name of $length bytes: no page"
  rm -f "$work/$name"
done
name=$(printf "%0256d" 0)
"$textreel" --lines 2 "$frames" "$work/$name" 2> "$work/err"
printf 'textreel: cannot create page "%s": File name too long\n' \
  "$work/$name" | cmp -s - "$work/err" ||
  fail "a name of 256 bytes: $(cat "$work/err")"
no_temporary_file "long names"

report "textreel fault"
