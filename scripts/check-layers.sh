#!/usr/bin/env bash
# Checks that the folders of src/ form layers: a file includes only its own folder
# and the folders below it, so that no folders include each other, directly or not.
set -euo pipefail
cd "$(dirname "$0")/.."
layers=(util io nexus tree newick count summary draw page run app)  # lowest first
rank() {
  local i
  for i in "${!layers[@]}"; do [ "${layers[$i]}" = "$1" ] && { echo "$i"; return; }; done
  echo -1
}
status=0
for dir in src/*/; do
  folder=$(basename "$dir")
  own=$(rank "$folder")
  if [ "$own" -lt 0 ]; then
    echo "src/$folder is not among the layers (scripts/check-layers.sh)"; status=1; continue
  fi
  while IFS=: read -r file line include; do
    target=$(sed -E 's/.*#include "([^/"]+)\/.*/\1/' <<<"$include")
    if [ "$target" = "$include" ]; then
      echo "$file:$line: include without its folder: $include"; status=1
    elif [ "$(rank "$target")" -lt 0 ] || [ "$(rank "$target")" -gt "$own" ]; then
      echo "$file:$line: $folder must not include $target: $include"; status=1
    fi
  done < <(grep -Hn '^#include "' "$dir"*.hpp "$dir"*.cpp 2>/dev/null || true)
done
exit $status
