# Sourced by the shell test scripts: a work folder that is removed when the
# script ends, fail() that tells a failed check and counts it, and report()
# that ends the script with the verdict.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# report WHAT: exits 1 when a check failed, else says all WHAT checks
# passed.
report() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures failures"
    exit 1
  fi
  echo "all $1 checks passed"
}

# classic_textreel PROGRAM: a command, in the work folder, that runs PROGRAM
# with --format classic before its arguments, for the scripts whose cases
# are the classic page's (a --format among the arguments still wins, as a
# later option does).
classic_textreel() {
  mkdir -p "$work/bin"
  printf '#!/bin/sh\nexec "%s" --format classic "$@"\n' "$1" > "$work/bin/textreel"
  chmod +x "$work/bin/textreel"
  printf '%s\n' "$work/bin/textreel"
}
