#!/usr/bin/env bash
# Builds a libFuzzer target with clang (ASan + UBSan) and fuzzes it for SECONDS seconds,
# starting from the regression corpus and the test fixtures.
#   fuzz/run.sh TARGET SECONDS [libFuzzer options...]   TARGET: nexus, newick, run or all
# New inputs go to fuzz/work/TARGET (not kept in git); findings to fuzz/work/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 2 ] || { echo "usage: fuzz/run.sh nexus|newick|run|all SECONDS [libFuzzer options]" >&2; exit 2; }
target=$1 seconds=$2
shift 2
if [ "$target" = all ]; then
  for t in nexus newick run; do fuzz/run.sh "$t" "$seconds" "$@"; done
  exit 0
fi
case "$target" in nexus|newick|run) ;; *) echo "unknown fuzz target: $target" >&2; exit 2 ;; esac

# Fuzzing needs clang with its fuzzer runtime; without them, say so and skip.
if ! echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, long) { return 0; }' |
     clang++ -x c++ -fsanitize=fuzzer -o /dev/null - 2>/dev/null; then
  echo "Note: clang with libFuzzer is not available (Debian: clang, libclang-rt-14-dev); fuzzing of $target skipped"
  exit 0
fi

build=fuzz/build work=fuzz/work
mkdir -p "$build" "$work/$target" "$work/findings"
binary=$build/fuzz_$target
mapfile -t sources < <(find src -name '*.cpp' ! -path src/app/main.cpp | sort)
sources+=(fuzz/fuzz_"$target".cpp)
if [ ! -x "$binary" ] || [ -n "$(find src fuzz/fuzz_"$target".cpp -newer "$binary" 2>/dev/null | head -1)" ]; then
  echo "Building $binary"
  clang++ -std=c++17 -O1 -g -fno-omit-frame-pointer -fsanitize=fuzzer,address,undefined \
    -fno-sanitize-recover=undefined -Isrc "${sources[@]}" -lboost_program_options -lisal -o "$binary"
fi

# Seeds: tree files of the fixtures (small ones), with an options byte where the target wants one.
seeds=$work/seeds-$target
rm -rf "$seeds" && mkdir -p "$seeds"
find tests/data -type f -size -12k \( -name '*.nex' -o -name '*.t' -o -name '*.tre' \) | while read -r f; do
  base=$(basename "$f")
  case "$target" in
    nexus) cp "$f" "$seeds/$base" ;;
    run) for flags in '\x00' '\x13' '\x1e'; do printf "$flags" | cat - "$f" > "$seeds/$base-$(printf '%s' "$flags" | tr -dc 0-9a-f)"; done
         { printf '\x00'; gzip -n -c "$f"; } > "$seeds/$base-gz" ;;  # gzipped tree files are read too
    newick) { grep -o '([^;]*' "$f" || true; } | sed -n 1,3p | while read -r tree; do
              printf '\x01%s' "$tree" > "$seeds/$base-$RANDOM"; printf '\x00%s' "$tree" > "$seeds/$base-r$RANDOM"; done ;;
  esac
done

echo "Fuzzing $target for $seconds s"
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} \
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -max_len=16384 \
  -artifact_prefix="$work/findings/$target-" -print_final_stats=1 "$@" \
  "$work/$target" "fuzz/corpus/$target" "$seeds" > "$work/$target.log" 2>&1 || status=$?
tail -n 12 "$work/$target.log"
exit "${status:-0}"
