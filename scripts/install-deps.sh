#!/usr/bin/env bash
# Installs the Debian packages qesta needs to build and test; quiet and quick when all are present.
set -euo pipefail
packages=(g++ cmake make libboost-dev libboost-program-options-dev libboost-date-time-dev libisal-dev
          libgtest-dev libbenchmark-dev python3 python3-dendropy clang-format)
# Wanted for fuzzing only (fuzz/run.sh skips without them) and for rendering the page in
# a browser (tests/html_page_test.py and scripts/page-picture.sh; the test skips without it).
optional=(clang libclang-rt-14-dev chromium)
missingOf() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}
mapfile -t missing < <(missingOf "${packages[@]}")
mapfile -t missing_optional < <(missingOf "${optional[@]}")
[ ${#missing[@]} -eq 0 ] && [ ${#missing_optional[@]} -eq 0 ] && exit 0
sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if [ ${#missing_optional[@]} -gt 0 ]; then
  echo "Installing (optional): ${missing_optional[*]}"
  $sudo apt-get install -y -qq "${missing_optional[@]}" >/dev/null || echo "Note: could not install ${missing_optional[*]}"
fi
