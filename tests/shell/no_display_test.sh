#!/bin/sh
# Started where no display can be opened, each desktop program prints one
# line to standard error and exits 1, instead of aborting.
#   no_display_test.sh DELTAREEL KEYREEL
set -u
status=0
check() {
  program=$1
  shift
  errors=$(env "$@" "$program" 2>&1 >/dev/null)
  code=$?
  lines=$(printf '%s\n' "$errors" | wc -l)
  if [ "$code" -ne 1 ] || [ "$lines" -ne 1 ] || [ -z "$errors" ]; then
    echo "FAIL: $program with $*: exit $code, stderr:"
    printf '%s\n' "$errors"
    status=1
  else
    echo "ok: $program with $*: $errors"
  fi
}
for program in "$@"; do
  check "$program" -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM
  # A display that nobody serves.
  check "$program" -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:64999
done
exit $status
