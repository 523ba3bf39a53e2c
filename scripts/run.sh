#!/usr/bin/env bash
# Builds the optimised runner (once) and runs it with the given arguments:
#   scripts/run.sh <model.qel> <data file> <solution file> <summary file> <value-matrix file>
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" >&2
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKIV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target qelsolve >/dev/null
exec "$build/runner/qelsolve" "$@"
