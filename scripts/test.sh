#!/usr/bin/env bash
# Installs what is missing, checks the sources' format and layers, builds qesta with
# AddressSanitizer and UndefinedBehaviorSanitizer (warnings are errors; the benchmarks are
# built too, so that they keep building), runs every test,
# runs the tests of threaded counting again under ThreadSanitizer, fuzzes each target
# briefly (skipped with a note where clang is missing), and runs the example through the
# Release binary that users run.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
git ls-files '*.cpp' '*.hpp' | xargs clang-format --dry-run --Werror
scripts/check-layers.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQESTA_SANITIZE=ON -DQESTA_WERROR=ON -DQESTA_BENCH=ON >/dev/null
cmake --build build-test -j"$(nproc)"
fuzz/run.sh all 20
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQESTA_TSAN=ON -DQESTA_WERROR=ON >/dev/null
cmake --build build-tsan -j"$(nproc)" --target qesta qesta_tests
# Without address randomisation: ThreadSanitizer cannot map its shadow memory under the
# widest randomisation that some kernels use.
setarch "$(uname -m)" -R ctest --test-dir build-tsan --output-on-failure -j"$(nproc)" -R '^(Threads|FileCounting|TopologyClades)\.'
scripts/example.sh
