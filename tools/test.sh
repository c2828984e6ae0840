#!/usr/bin/env bash
# Sets up the machine, builds Keel and runs every test: the full suite in a
# regular build, then again under AddressSanitizer, then the threaded unit
# tests under ThreadSanitizer.
# Set KEEL_SKIP_SANITIZERS=1 to skip the sanitizer pass while iterating.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
v8_root=$("$root/tools/setup.sh" | tail -n 1)
jobs=$(nproc)

configure() {
  local dir=$1
  shift
  cmake -S "$root" -B "$dir" -G Ninja -DV8_ROOT="$v8_root" "$@" >/dev/null
}

configure_and_build() {
  configure "$@"
  cmake --build "$1" -j "$jobs"
}

run_tests() {
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 "$@"
}

configure_and_build "$root/build"
run_tests "$root/build"

if [ "${KEEL_SKIP_SANITIZERS:-0}" != 1 ]; then
  configure_and_build "$root/build-asan" -DKEEL_SANITIZE=address -DKEEL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests "$root/build-asan"

  # Only code without V8 runs under ThreadSanitizer: libnode is not instrumented.
  configure "$root/build-tsan" -DKEEL_SANITIZE=thread -DKEEL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  cmake --build "$root/build-tsan" -j "$jobs" --target keel_base_tests keel_platform_tests keel_render_flow_tests
  TSAN_OPTIONS=halt_on_error=1 run_tests "$root/build-tsan" -R "Scheduler|ThreadPool|AsyncTask|FileUtils|RenderFlow|ParallelTask|MiddlewareManager"
fi
echo "test.sh: all tests passed"
