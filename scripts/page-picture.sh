#!/usr/bin/env bash
# Runs the example and makes the README's picture of its page, docs/example-page.png, with
# headless Chromium (Debian package chromium).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/example.sh >/dev/null
command -v chromium >/dev/null || { echo "chromium is needed (apt-get install chromium)"; exit 1; }
profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
mkdir -p docs
chromium --headless --no-sandbox --disable-gpu --hide-scrollbars --user-data-dir="$profile" \
  --window-size=1000,2400 --screenshot="$PWD/docs/example-page.png" "file://$PWD/example-output/genes.html" \
  >/dev/null 2>&1
echo "docs/example-page.png"
