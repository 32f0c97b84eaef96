#!/bin/sh
# Installs the browser suite's npm packages into tests/player/node_modules
# with `npm ci`, from the committed package-lock.json, when they are missing
# or older than the lock file. Does nothing (and needs no network) otherwise.
# Playwright never downloads a browser here: the suite drives Debian's
# chromium, which scripts/install-deps.sh installs.
set -eu

suite="$(cd "$(dirname "$0")/.." && pwd)/tests/player"
# npm ci writes this file last, so it is newer than the lock it came from.
installed="$suite/node_modules/.package-lock.json"
if [ -f "$installed" ] && [ ! "$suite/package-lock.json" -nt "$installed" ]; then
  exit 0
fi

if ! command -v npm > /dev/null 2>&1; then
  # Machines with Node from Debian rather than with npm bundled: Debian's npm.
  if [ "$(id -u)" -eq 0 ]; then as_root=""; else as_root="sudo"; fi
  echo "installing: npm"
  export DEBIAN_FRONTEND=noninteractive
  $as_root apt-get update -q
  $as_root apt-get install -y -q --no-install-recommends npm
fi

cd "$suite"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
