#!/bin/sh
# Fails when a C++ file of the project differs from what the committed
# .clang-format makes of it. The version is pinned: another clang-format
# may lay the same code out otherwise.
#   scripts/check-format.sh          lists the files that differ
#   scripts/check-format.sh --fix    formats them in place
set -eu

cd "$(dirname "$0")/.."
format=clang-format-14
if ! command -v "$format" > /dev/null; then
  echo "check-format: $format is not installed (scripts/install-deps.sh)" >&2
  exit 1
fi
files=$(find bench converter fuzz platform programs shell tests \
  -path tests/player/node_modules -prune -o \
  \( -name '*.cc' -o -name '*.h' \) -print | sort)
if [ "${1:-}" = "--fix" ]; then
  # shellcheck disable=SC2086
  "$format" -i $files
  exit 0
fi
status=0
for file in $files; do
  if ! "$format" "$file" | cmp -s - "$file"; then
    echo "check-format: $file is not formatted (scripts/check-format.sh --fix)"
    status=1
  fi
done
exit $status
