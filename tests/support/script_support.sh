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
