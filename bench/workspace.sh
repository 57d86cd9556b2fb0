# Sourced by the benchmark scripts: installs what is missing, builds the given
# targets in Release (build-bench) and moves to a fresh work directory, removed on exit.
# Sets root and build.
# usage: . bench/workspace.sh TARGET...
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-bench"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQESTA_BENCH=ON -DQESTA_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "$@" >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
