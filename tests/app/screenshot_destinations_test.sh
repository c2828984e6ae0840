#!/usr/bin/env bash
# --screenshot writes the PNG into what its path leads to: the file behind a
# link (the link stays), a named pipe a reader waits on (it stays a pipe),
# and standard output through a link to /proc/self/fd/1 while that is a pipe.
# screenshot_destinations_test.sh KEEL
set -uo pipefail
keel=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game/jsb-adapter"
echo 'var adapter = true;' > "$work/game/jsb-adapter/jsb-builtin.js"
echo 'function gameTick() {}' > "$work/game/main.js"

failed=0
fail() { echo "TEST FAILURE: $1"; failed=1; }
# A keel that does not end fails the test instead of hanging it.
shoot() { timeout 60 "$keel" --headless --frames 2 --data-dir "$work/data" --screenshot "$1" "$work/game"; }
is_png() { [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]; }

echo old > "$work/real.png"
ln -s real.png "$work/link.png"
shoot "$work/link.png" || fail "the screenshot through a link failed"
[ -L "$work/link.png" ] || fail "the link was replaced"
is_png "$work/real.png" || fail "the file behind the link holds no PNG"

mkfifo "$work/pipe"
cat "$work/pipe" > "$work/from-pipe" &
reader=$!
shoot "$work/pipe" || fail "the screenshot into a named pipe failed"
wait "$reader"
[ -p "$work/pipe" ] || fail "the named pipe was replaced"
is_png "$work/from-pipe" || fail "the named pipe's reader got no PNG"

ln -s /proc/self/fd/1 "$work/out.png"
shoot "$work/out.png" 2> /dev/null | cat > "$work/from-output"
[ "${PIPESTATUS[0]}" = 0 ] || fail "the screenshot into standard output failed"
[ -L "$work/out.png" ] || fail "the link to standard output was replaced"
is_png "$work/from-output" || fail "standard output got no PNG"

[ $failed = 0 ] && echo "screenshots written through a link, into a pipe and into standard output"
exit $failed
