#!/usr/bin/env bash
# Runs the bundled sample game headless and checks its screenshot:
# run_sample_test.sh KEEL PIXEL_CHECK SAMPLE_DIR PIXELS
set -euo pipefail
keel=$1
pixel_check=$2
sample=$3
pixels=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
timeout 60 "$keel" --headless --frames 60 --data-dir "$work/data" --screenshot "$work/shot.png" "$sample"
"$pixel_check" "$work/shot.png" "$pixels"
