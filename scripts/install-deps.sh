#!/usr/bin/env bash
# Installs the Debian packages qesta needs to build and test; quiet and quick when all are present.
set -euo pipefail
packages=(g++ cmake make libboost-dev libboost-program-options-dev libboost-date-time-dev
          libgtest-dev libbenchmark-dev python3 python3-dendropy)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""; [ "$(id -u)" -ne 0 ] && sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq "${missing[@]}" >/dev/null
