#!/usr/bin/env bash
# The browser test's set-up: installs puppeteer-core into FOLDER with npm ci,
# exactly as package-lock.json pins it. No browser is downloaded: the tests
# drive the system's Chromium. Skipped (77) when npm is missing.
set -euo pipefail
folder=$1
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v npm >/dev/null; then
  echo "skipped: npm is not installed (scripts/deps.sh installs Debian's nodejs and npm)"
  exit 77
fi
mkdir -p "$folder"
stamp=$folder/node_modules/.installed-from-lock
if cmp -s "$here/package-lock.json" "$stamp"; then
  echo "puppeteer-core is installed as package-lock.json says"
  exit 0
fi
cp "$here/package.json" "$here/package-lock.json" "$folder/"
cd "$folder"
PUPPETEER_SKIP_DOWNLOAD=1 npm ci --ignore-scripts --no-audit --no-fund --loglevel=error
cp package-lock.json "$stamp"
