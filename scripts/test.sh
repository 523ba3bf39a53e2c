#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and UndefinedBehaviorSanitizer
# (precompiled headers on), and runs every test, once with the environment's pooling on and once
# with KIV_NO_MEMORY_MANAGER set; the test run replays every fuzz harness's corpus. Prints the time
# of each stage at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/test"
stages=()
stage_start=$SECONDS
stage() {
  stages+=("$(printf '%-14s %5d s' "$1" $((SECONDS - stage_start)))")
  stage_start=$SECONDS
}
report() {
  echo "Stage times:"
  printf '  %s\n' "${stages[@]}"
}
trap report EXIT

"$root/scripts/install-deps.sh"
stage dependencies
"$root/scripts/check-format.sh"
# Line tables are all the sanitizers' reports need (-g1): full debug information is a tenth of the
# compile time and most of the build's size. The libraries' sources are compiled in batches (a unity
# build): a whole build from scratch parses the common headers once per batch, not once per file.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE=ON -DKIV_BUILD_TESTS=ON \
  -DKIV_PRECOMPILE_HEADERS=ON -DKIV_UNITY_SOURCES=ON -DKIV_OPTIMIZE_LIBRARIES=ON -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1
stage configure
cmake --build "$build"
stage build
# Reports keep the ten innermost frames of where a block was made and freed: recording the usual
# thirty at every allocation costs a few per cent of the tests' time.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:malloc_context_size=10}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
# A leak inside an installed library that no caller can avoid is listed, with what shows it, in
# scripts/lsan-suppressions.txt.
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan-suppressions.txt:print_suppressions=0}
# The database tests also run against a throw-away PostgreSQL server (skipped when it cannot start).
# The fuzz corpora replay first (label fuzz): they are quick and a crash there is the plainest.
"$root/scripts/with-postgresql.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -L fuzz
stage "fuzz corpora"
"$root/scripts/with-postgresql.sh" ctest --test-dir "$build" --output-on-failure -j "$(nproc)" -LE fuzz
stage tests
