#!/bin/sh
# Installs the npm packages of the Node suites (tests/player, the browser
# suite, and tests/terminal, the terminal's reference) into their
# node_modules with `npm ci`, from each committed package-lock.json, when
# they are missing or older than the lock file. Does nothing (and needs no
# network) otherwise.
# Playwright never downloads a browser here: the suite drives Debian's
# chromium, which scripts/install-deps.sh installs.
set -eu

root="$(cd "$(dirname "$0")/.." && pwd)"

stale=""
for suite in "$root/tests/player" "$root/tests/terminal"; do
  # npm ci writes this file last, so it is newer than the lock it came from.
  installed="$suite/node_modules/.package-lock.json"
  if [ ! -f "$installed" ] || [ "$suite/package-lock.json" -nt "$installed" ]; then
    stale="$stale $suite"
  fi
done
[ -n "$stale" ] || exit 0

if ! command -v npm > /dev/null 2>&1; then
  # Machines with Node from Debian rather than with npm bundled: Debian's npm.
  if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
  echo "installing: npm"
  export DEBIAN_FRONTEND=noninteractive
  $as_root apt-get update -q
  $as_root apt-get install -y -q --no-install-recommends npm
fi

for suite in $stale; do
  (cd "$suite" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
done
