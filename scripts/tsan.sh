#!/usr/bin/env bash
# Builds the CP solver's and the modelling layer's tests with ThreadSanitizer (build/tsan) and runs
# the tests of the parallel search and of the thread layers under it: once, then five times over
# with a machine of 2 and of 4 cores (ZOVKSR_MACHINE_CORES), each run bound to at most four
# processors. With --all the whole CP solver test executable runs afterwards as well (its searches
# run as many workers as cores unless a test says otherwise). Fails when a test fails or the
# sanitizer reports anything; the reports are in build/tsan/tsan-logs. Not part of the CI run.
#
#   scripts/tsan.sh [--all]        KIV_JOBS: build jobs (default 4)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/tsan"
logs="$build/tsan-logs"
all=0
for arg in "$@"; do
  case "$arg" in
    --all) all=1 ;;
    *) echo "usage: $0 [--all]" >&2; exit 2 ;;
  esac
done

# -O1: the sanitized parallel searches are several times quicker than unoptimised ones, and line
# tables (-g1) are all the reports need.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKIV_SANITIZE_THREAD=ON -DKIV_SANITIZE=OFF \
  -DKIV_BUILD_TESTS=ON -DKIV_PRECOMPILE_HEADERS=ON "-DCMAKE_CXX_FLAGS_DEBUG=-g1 -O1" "-DCMAKE_C_FLAGS_DEBUG=-g1 -O1"
cmake --build "$build" --target kessor_tests modelling_tests -- -j "${KIV_JOBS:-4}"

# Every suite of the parallel search's tests, found in their sources so that new ones join.
suites=$(grep -ho '^TEST\(_F\|_P\)\?([A-Za-z0-9_]*' "$root"/kessor/tests/parallel/*.cpp | sed 's/.*(//' | sort -u)
kessor_filter=$(for s in $suites; do printf '%s.*:*/%s.*:' "$s" "$s"; done)
modelling_filter='KivThreadTest.*:ThreadSupportTest.*:KivMutexTest.*:KivEnvMutexTest.*:EnvMemoryTest.*'

# Reports do not stop a run; a run that reported anything exits with status 66.
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=0 second_deadlock_stack=1 exitcode=66}
# The cores the tests run on (KIV_TSAN_CPUS, a taskset list, chooses others).
cpus=${KIV_TSAN_CPUS:-0-3}
[ -z "${KIV_TSAN_CPUS:-}" ] && [ "$(nproc)" -lt 4 ] && cpus=0-$(($(nproc) - 1))
mkdir -p "$logs"
rm -f "$logs"/*.log
failed=()
run() {  # run <log name> <command>...
  local name=$1
  shift
  echo "== $name"
  if ! taskset -c "$cpus" "$@" >"$logs/$name.log" 2>&1; then failed+=("$name"); fi
  echo "   $(grep -c '^WARNING: ThreadSanitizer' "$logs/$name.log" || true) sanitizer reports," \
    "$(grep -c '^\[  FAILED  \] .*(' "$logs/$name.log" || true) failed tests"
}

run modelling "$build/modelling/modelling_tests" --gtest_filter="$modelling_filter"
run parallel "$build/kessor/kessor_tests" --gtest_filter="$kessor_filter"
for cores in 2 4; do
  run "parallel-cores-$cores" env ZOVKSR_MACHINE_CORES=$cores "$build/kessor/kessor_tests" \
    --gtest_filter="$kessor_filter" --gtest_repeat=5
done
if [ $all = 1 ]; then
  run kessor-all env ZOVKSR_MACHINE_CORES=4 ctest --test-dir "$build" -R '^kessor_tests(_[0-9]+)?$' -j 4 \
    --output-on-failure
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed: ${failed[*]} (logs in $logs)"
  exit 1
fi
echo "No failure and no sanitizer report."
