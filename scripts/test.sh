#!/usr/bin/env bash
# Sets up a fresh machine, builds, and runs every test: the plain build, then the
# same tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the
# concurrency tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}

echo "== plain build"
bash scripts/build.sh plain
ctest --test-dir build --output-on-failure -j2

echo "== sanitizer build (address, undefined behaviour)"
bash scripts/build.sh asan
ctest --test-dir build-asan --output-on-failure -j2

if ctest --test-dir build -N -L concurrency 2>/dev/null | grep -q "Total Tests: [1-9]"; then
  echo "== thread sanitizer build (concurrency tests)"
  bash scripts/build.sh tsan concurrency_tests
  ctest --test-dir build-tsan --output-on-failure -j2 -L concurrency
fi
