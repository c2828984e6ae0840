#!/usr/bin/env bash
# Runs the bundled sample game headless and checks its screenshot:
# run_sample_test.sh KEEL PIXEL_CHECK SAMPLE_DIR PIXELS
# The game runs from a copy whose main.js ends with steady_clock_tail.js, so
# the screenshot is taken at a known point of the game, however fast the
# machine is.
set -euo pipefail
keel=$1
pixel_check=$2
sample=$3
pixels=$4
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$sample" "$work/game"
cat "$here/steady_clock_tail.js" >> "$work/game/main.js"
# Generous: a game that never ends fails the test instead of hanging it.
timeout 120 "$keel" --headless --data-dir "$work/data" --screenshot "$work/shot.png" "$work/game"
"$pixel_check" "$work/shot.png" "$pixels"
