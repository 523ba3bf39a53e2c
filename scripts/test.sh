#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer,
# runs every test, once with the environment's pooling on and once with KIV_NO_MEMORY_MANAGER set,
# and compiles the fuzz targets when clang is installed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/check-format.sh"
build="$root/build/test"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE=ON -DKIV_BUILD_TESTS=ON
cmake --build "$build"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# The database tests also run against a throw-away PostgreSQL server (skipped when it cannot start).
"$root/scripts/with-postgresql.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)"

# The fuzz targets are compiled, not run, so that they keep building: with clang and its fuzzer
# runtime only, in a build folder of their own.
if command -v clang >/dev/null 2>&1 && command -v clang++ >/dev/null 2>&1 &&
  ls "$(clang++ -print-runtime-dir)"/libclang_rt.fuzzer*.a >/dev/null 2>&1; then
  fuzz="$root/build/fuzz"
  CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_BUILD_FUZZ=ON \
    -DKIV_BUILD_TESTS=OFF
  cmake --build "$fuzz" --target kiv_fuzz_targets
else
  echo "clang with its fuzzer runtime not found: the fuzz targets are not compiled"
fi
