#!/usr/bin/env bash
# Installs what is missing, builds qesta with AddressSanitizer and UndefinedBehaviorSanitizer, runs every test,
# then fuzzes each target briefly (skipped with a note where clang is missing).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQESTA_SANITIZE=ON >/dev/null
cmake --build build-test -j"$(nproc)"
fuzz/run.sh all 20
ctest --test-dir build-test --output-on-failure -j"$(nproc)"
