#!/usr/bin/env bash
# Sets up the machine, builds Keel and runs the bundled sample game headless,
# writing its last frame to sample.png. Extra arguments go to keel.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
v8_root=$("$root/tools/setup.sh" | tail -n 1)

cmake -S "$root" -B "$root/build" -G Ninja -DV8_ROOT="$v8_root" >/dev/null
# Only what the sample needs: the tests and benchmarks are tools/test.sh's.
cmake --build "$root/build" -j "$(nproc)" --target keel

"$root/build/src/keel" --headless --frames 120 --screenshot "$root/sample.png" "$@"
echo "run.sh: wrote $root/sample.png"
