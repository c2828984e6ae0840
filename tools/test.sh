#!/usr/bin/env bash
# Sets up the machine, builds Keel and runs every test.
#
#   tools/test.sh            what CI runs: every test once in a build with
#                            AddressSanitizer and UBSan (clang, build-asan/),
#                            then the threaded tests under ThreadSanitizer
#                            (build-tsan/)
#   tools/test.sh --full     the same, then the regular build (build/, the one
#                            tools/run.sh uses) with its benchmarks, and every
#                            test in it
#   tools/test.sh --regular  only the regular build and its tests
#
# Every phase reports its time as "test.sh: <phase>: N s". KEEL_JOBS sets the
# number of parallel jobs (default: the processors this process may use).
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
mode=${1:-ci}
case "$mode" in
  ci | --full | --regular) ;;
  *) echo "usage: tools/test.sh [--full | --regular]" >&2; exit 2 ;;
esac
jobs=${KEEL_JOBS:-$(nproc)} # parallel build jobs and tests

phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "test.sh: $name: $((SECONDS - start)) s"
}

v8_root=
set_up() { v8_root=$("$root/tools/setup.sh" | tail -n 1); }

# configure <dir> <compiler or ""> <cmake options...>
configure() {
  local dir=$1 compiler=$2
  shift 2
  local args=(-S "$root" -B "$dir" -G Ninja -DV8_ROOT="$v8_root")
  if [ -n "$compiler" ]; then
    # A folder configured with another compiler starts afresh. CMake keeps
    # the compiler as a full path after the first configure and as given
    # after the next ones: both are this compiler.
    if [ -f "$dir/CMakeCache.txt" ] && ! grep -Eq "^CMAKE_CXX_COMPILER:[A-Z]*=(.*/)?$compiler\+\+\$" "$dir/CMakeCache.txt"; then
      rm -rf "$dir"
    fi
    args+=(-DCMAKE_C_COMPILER="$compiler" -DCMAKE_CXX_COMPILER="$compiler++")
  fi
  cmake "${args[@]}" "$@" >/dev/null
}

run_tests() {
  local dir=$1
  shift
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 "$@"
}

# The sanitized builds use clang: it builds them in two thirds of GCC's time.
sanitizer_compiler=$(command -v clang >/dev/null && echo clang || echo "")

asan_pass() {
  local dir=$root/build-asan
  phase "AddressSanitizer configure" configure "$dir" "$sanitizer_compiler" \
    -DKEEL_SANITIZE=address -DKEEL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  phase "AddressSanitizer build" cmake --build "$dir" -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$root/tools/lsan-suppressions.txt:print_suppressions=0 \
    phase "AddressSanitizer tests" run_tests "$dir"
}

# Only code without V8 runs under ThreadSanitizer (libnode is not
# instrumented): the test programs' cases that the label "threaded" marks.
tsan_pass() {
  local dir=$root/build-tsan
  configure "$dir" "$sanitizer_compiler" -DKEEL_SANITIZE=thread -DKEEL_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
  phase "ThreadSanitizer build" cmake --build "$dir" -j "$jobs" --target keel_threaded_tests
  TSAN_OPTIONS=halt_on_error=1 phase "ThreadSanitizer tests" run_tests "$dir" -L threaded
}

regular_pass() {
  local dir=$root/build
  configure "$dir" ""
  phase "regular build" cmake --build "$dir" -j "$jobs"
  phase "regular tests" run_tests "$dir"
}

phase "set-up" set_up
case "$mode" in
  ci) asan_pass; tsan_pass ;;
  --full) asan_pass; tsan_pass; regular_pass ;;
  --regular) regular_pass ;;
esac
echo "test.sh: all tests passed"
