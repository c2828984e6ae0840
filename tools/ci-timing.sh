#!/usr/bin/env bash
# Times what CI does: a fresh clone's .ci/run on a few cores, with no compiler
# cache and V8 unpacked into an empty folder, as on a new machine.
#
#   tools/ci-timing.sh [COMMIT] [CPUS]     (defaults: HEAD, 0,1)
#
# Writes every output line with its elapsed seconds to ci-timing.log in the
# clone's parent folder, then prints the phases test.sh reported, the total,
# the build folder sizes and an incremental rebuild after touching one
# binding source. KEEP=1 keeps the clone.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
commit=${1:-HEAD}
cpus=${2:-0,1}
work=$(mktemp -d /tmp/keel-ci-timing.XXXXXX)
log="$work/ci-timing.log"

git clone -q "$root" "$work/keel"
git -C "$work/keel" checkout -q "$(git -C "$root" rev-parse "$commit")"

stamp() {
  local start=$1
  local now
  while IFS= read -r line; do
    printf -v now '%(%s)T' -1
    printf '%6d  %s\n' $((now - start)) "$line"
  done
}

echo "ci-timing: $commit on cpus $cpus in $work"
start=$(date +%s)
# The run's own status, not the log's: a failed run still reports its phases.
set +e
(
  cd "$work/keel"
  export CI=true CCACHE_DISABLE=1 KEEL_DEPS_DIR="$work/deps"
  taskset -c "$cpus" .ci/run
) 2>&1 | stamp "$start" >"$log"
status=${PIPESTATUS[0]}
set -e
total=$(($(date +%s) - start))

grep -E 'test\.sh: |tests passed|tests failed|Total Test time' "$log" || true
echo "ci-timing: .ci/run ended with status $status after $total s ($((total / 60)) min)"
for dir in "$work"/keel/build*; do
  [ -d "$dir" ] && echo "ci-timing: $(du -sh "$dir" | cut -f1) $(basename "$dir")"
done

# One binding source touched, rebuilt as CI builds it.
binding=$work/keel/src/scripting/js-bindings/auto/jsb_renderer_auto.cpp
for dir in "$work"/keel/build*; do
  [ -f "$dir/build.ninja" ] && [ -f "$binding" ] || continue
  target=
  [ "$(basename "$dir")" = build-tsan ] && target=keel_threaded_tests
  touch "$binding"
  t0=$(date +%s)
  taskset -c "$cpus" ninja -C "$dir" $target >/dev/null
  echo "ci-timing: rebuild after touching $(basename "$binding") in $(basename "$dir"): $(($(date +%s) - t0)) s"
done

[ "${KEEP:-0}" = 1 ] || rm -rf "$work/keel" "$work/deps"
echo "ci-timing: log in $log"
exit "$status"
