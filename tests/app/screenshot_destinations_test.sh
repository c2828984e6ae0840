#!/usr/bin/env bash
# --screenshot writes the PNG into what its path leads to: the file behind a
# link (the link stays), a named pipe a reader waits on (it stays a pipe),
# and standard output through a link to /proc/self/fd/1 while that is a pipe.
# A path to one of keel's descriptors (/dev/stdout, /dev/stderr, /dev/fd/N)
# that is a file the caller opened gets the PNG where the descriptor stands,
# between what the caller wrote before and after; keel's own lines go to the
# other stream; a PNG the file cannot take is a failed screenshot that leaves
# the file as it was, whether refused ahead or stopped midway.
# screenshot_destinations_test.sh KEEL
set -uo pipefail
keel=$1
work=$(mktemp -d)
trap '! mountpoint -q "$work/disk" || umount "$work/disk"; rm -rf "$work"' EXIT
mkdir -p "$work/game/jsb-adapter"
echo 'var adapter = true;' > "$work/game/jsb-adapter/jsb-builtin.js"
printf '%s\n' "console.log('keel line');" 'function gameTick() {}' > "$work/game/main.js"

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

# The PNG alone, from byte $2 of $1 to $3 bytes before its end.
png_between() {
  tail -c +"$(($2 + 1))" "$1" | head -c -"$3" > "$work/cut.png"
  is_png "$work/cut.png" && [ "$(tail -c 12 "$work/cut.png" | od -An -tx1 | tr -d ' \n')" = 0000000049454e44ae426082 ]
}

{ echo HEADER; shoot /dev/stdout 2> "$work/lines"; echo TRAILER; } > "$work/out.bin"
png_between "$work/out.bin" 7 8 && [ "$(head -c 7 "$work/out.bin")" = HEADER ] &&
  [ "$(tail -c 8 "$work/out.bin")" = TRAILER ] || fail "standard output lost what came before or after the PNG"
grep -q "keel line" "$work/lines" || fail "keel's lines did not go to standard error beside a PNG on standard output"
# V8 is given flags that agree with each other.
! grep -q "due to conflicting flags" "$work/lines" || fail "V8 warned of conflicting flags"

echo PREVIOUS > "$work/app.bin"
shoot /dev/stdout >> "$work/app.bin" 2> /dev/null
png_between "$work/app.bin" 9 0 && [ "$(head -c 9 "$work/app.bin")" = PREVIOUS ] ||
  fail "appending the PNG to standard output lost what the file held"

{ echo HEADER >&2; shoot /dev/stderr > "$work/lines"; echo TRAILER >&2; } 2> "$work/err.bin"
png_between "$work/err.bin" 7 8 && [ "$(head -c 7 "$work/err.bin")" = HEADER ] &&
  [ "$(tail -c 8 "$work/err.bin")" = TRAILER ] || fail "standard error lost what came before or after the PNG"
grep -q "keel line" "$work/lines" || fail "keel's lines did not go to standard output beside a PNG on standard error"

# Opened to read and write at its start, HEAD written through it: the PNG
# goes at byte 4, over what was there, and the rest of the file stays.
head -c 100000 /dev/zero | tr '\0' x > "$work/held.bin"
{ printf HEAD >&3; shoot /dev/fd/3 > /dev/null 2>&1; } 3<> "$work/held.bin"
size=$(stat -c %s "$work/held.bin")
iend=$(tail -c +5 "$work/held.bin" | grep -abo IEND | head -n 1 | cut -d: -f1)
png_end=$((4 + ${iend:-0} + 8))
[ "$size" = 100000 ] && [ -n "$iend" ] && png_between "$work/held.bin" 4 $((size - png_end)) &&
  [ "$(tail -c +$((png_end + 1)) "$work/held.bin" | tr -d x | wc -c)" = 0 ] ||
  fail "a file open at an offset did not get the PNG there, or lost its rest"

# Room for 1 KiB, 1000 bytes there: refused before a byte is written.
head -c 1000 /dev/zero | tr '\0' y > "$work/full.bin"
cp "$work/full.bin" "$work/full.before"
(ulimit -f 1; shoot /dev/stdout >> "$work/full.bin" 2> "$work/lines") && fail "a PNG the output had no room for was reported written"
cmp -s "$work/full.bin" "$work/full.before" || fail "a PNG the output had no room for changed the file"
grep -q "keel: screenshot: cannot write /dev/stdout" "$work/lines" || fail "a failed screenshot into standard output was not reported"

# As root, a full disk that reserves nothing ahead (ext2): a PNG larger than
# the file open at byte 5 writes over its 8 KiB, then fails. The file keeps
# every byte and its length, and the descriptor its offset (an appending
# one's at the file's end).
if [ "$(id -u)" = 0 ] && truncate -s 2M "$work/ext2.img" && mkfs.ext2 -q -F "$work/ext2.img" > /dev/null 2>&1 &&
  mkdir "$work/disk" && mount -o loop "$work/ext2.img" "$work/disk" 2> /dev/null; then
  head -c 8192 /dev/zero | tr '\0' z > "$work/held.before"
  for open in read-write append; do
    cp "$work/held.before" "$work/disk/held.bin"
    dd if=/dev/zero of="$work/disk/fill" bs=1k 2> /dev/null
    if [ $open = read-write ]; then exec 3<> "$work/disk/held.bin"; else exec 3>> "$work/disk/held.bin"; fi
    [ $open = read-write ] && dd bs=5 count=1 of=/dev/null <&3 2> /dev/null
    timeout 60 "$keel" --headless --frames 1 --size 2000x2000 --data-dir "$work/data" --screenshot /dev/fd/3 "$work/game" \
      > /dev/null 2>&1 && fail "a PNG a full disk stopped midway was reported written ($open)"
    offset=$(awk '$1 == "pos:" { print $2 }' /proc/$BASHPID/fdinfo/3)
    exec 3>&-
    cmp -s "$work/disk/held.bin" "$work/held.before" || fail "a PNG a full disk stopped midway changed the file ($open)"
    [ "$offset" = "$([ $open = read-write ] && echo 5 || echo 8192)" ] ||
      fail "a PNG a full disk stopped midway left the offset at $offset ($open)"
    rm "$work/disk/fill"
  done
  umount "$work/disk"
fi

echo INPUT > "$work/input.txt"
shoot /dev/stdin < "$work/input.txt" > /dev/null 2>&1 && fail "a screenshot into standard input read from a file was reported written"
[ "$(cat "$work/input.txt")" = INPUT ] || fail "a screenshot into standard input changed the file it reads"

shoot /dev/fd/9 > /dev/null 2> "$work/lines" 9>&- && fail "a screenshot into a closed descriptor was reported written"
grep -q "keel: screenshot: /dev/fd/9 is no descriptor keel has open" "$work/lines" || fail "a closed descriptor was not named"

[ $failed = 0 ] && echo "screenshots written through a link, into a pipe, into standard output and into descriptors where they stand"
exit $failed
