#!/usr/bin/env python3
"""A crowd of animated skeletons through the render flow, run by hand (not by CI).

Runs `keel --headless` on a generated game (bench/skeleton_crowd/main.js)
that draws N skeletons of one skeleton data every frame, as real-time
animations ("realtime"), cached players sharing one cache ("cached") or
real-time animations with batching on ("batched"), and ends each frame with
a 1-pixel read-back. After the warm-up frames it measures a few hundred
frames and reports, per N and mode:
  frame      the mean frame time (and the median in brackets), in ms
  faults     the process's minor page faults per frame (all its threads)
  sys, user  the process's system and user CPU time per frame, in ms
Each case runs twice in the same loop: with keel's heap settings (as it
starts by default) and with KEEL_MALLOC_DEFAULTS=1 (glibc's defaults), and
the two are printed side by side.

The skeleton is generated: 50 bones in five limbs of ten, 40 slots
alternating 24x12 regions and 16-vertex meshes weighted to two bones (400
vertices, 400 triangles), one 64x64 page, two one-second animations that
turn and move every bone and fade some slots.

  bench/skeleton_crowd/crowd_bench.py --keel build/src/keel [--counts 50,200,800]
      [--modes realtime,cached,batched] [--frames 300] [--warm 60] [--only tuned|default]
"""

import argparse
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SAMPLE_GAME = os.path.join(ROOT, "samples", "sample-game")
MODES = ("realtime", "cached", "batched")
HEAPS = ("tuned", "default")
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")

ATLAS = ("\ncrowd.png\nsize: 64,64\nformat: RGBA8888\nfilter: Linear,Linear\nrepeat: none\n"
         "img\n  rotate: false\n  xy: 0, 0\n  size: 32, 32\n  orig: 32, 32\n  offset: 0, 0\n  index: -1\n")


def skeleton_json():
    bones = [{"name": "b0"}]
    for i in range(1, 50):
        parent = 0 if (i - 1) % 10 == 0 else i - 1
        # The first bone of each limb points it 72 degrees round from the last.
        spread = (i - 1) // 10 * 72 if parent == 0 else 0
        bones.append({"name": "b%d" % i, "parent": "b%d" % parent, "x": 10, "rotation": i * 7 % 40 + spread,
                      "length": 10})
    slots, attachments = [], {}
    for s in range(40):
        bone = 1 + (s * 49 // 40)
        slots.append({"name": "s%d" % s, "bone": "b%d" % bone, "attachment": "a%d" % s})
        if s % 2 == 0:
            attachment = {"path": "img", "width": 24, "height": 12, "rotation": 5}
        else:
            parent = bone - 1
            uvs, vertices, triangles = [], [], []
            for v in range(16):
                gx, gy = v % 4, v // 4
                uvs += [gx / 3.0, gy / 3.0]
                vertices += [2, bone, gx * 4, gy * 4, 0.6, parent, gx * 4 + 10, gy * 4, 0.4]
            for gy in range(3):
                for gx in range(3):
                    i = gy * 4 + gx
                    triangles += [i, i + 1, i + 5, i, i + 5, i + 4]
            attachment = {"type": "mesh", "path": "img", "uvs": uvs, "triangles": triangles, "vertices": vertices,
                          "hull": 12}
        attachments["s%d" % s] = {"a%d" % s: attachment}
    animations = {}
    for a, name in enumerate(("a", "b")):
        bone_keys = {}
        for i in range(50):
            angle = (i % 7 - 3) * (12 if a else 9)
            bone_keys["b%d" % i] = {
                "rotate": [{"curve": 0.25, "c3": 0.75}, {"time": 0.5, "angle": angle, "curve": 0.25, "c3": 0.75},
                           {"time": 1}],
                "translate": [{}, {"time": 0.5, "x": 2, "y": a + 1}, {"time": 1}]}
        slot_keys = {"s%d" % s: {"color": [{"color": "ffffffff"}, {"time": 1, "color": "ffffff80"}]}
                     for s in range(0, 40, 3)}
        animations[name] = {"bones": bone_keys, "slots": slot_keys}
    return json.dumps({"skeleton": {"spine": "3.8.99"}, "bones": bones, "slots": slots,
                       "skins": [{"name": "default", "attachments": attachments}], "animations": animations})


def page_png(size=64):
    """An opaque page: soft colour gradients, so every texel is drawn."""
    rows = b""
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            row += bytes([64 + x * 3, 64 + y * 3, 200 - x - y, 255])
        rows += bytes(row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b"")


def make_game(work):
    game = os.path.join(work, "game")
    os.mkdir(game)
    shutil.copy(os.path.join(HERE, "main.js"), game)
    shutil.copytree(os.path.join(SAMPLE_GAME, "jsb-adapter"), os.path.join(game, "jsb-adapter"))
    shutil.copytree(os.path.join(SAMPLE_GAME, "src"), os.path.join(game, "src"))
    with open(os.path.join(game, "crowd.json"), "w") as out:
        out.write(skeleton_json())
    with open(os.path.join(game, "crowd.atlas"), "w") as out:
        out.write(ATLAS)
    with open(os.path.join(game, "crowd.png"), "wb") as out:
        out.write(page_png())
    return game


def read_counters(pid):
    """Minor faults, user and system seconds of the whole process."""
    with open("/proc/%d/stat" % pid) as stat:
        fields = stat.read().rsplit(")", 1)[1].split()
    # After the name: state is field 3, minflt 10, utime 14, stime 15.
    return int(fields[7]), int(fields[11]) / CLOCK_TICKS, int(fields[12]) / CLOCK_TICKS


def wait_for(process, marker, lines, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        text = line.decode("utf-8", "replace")
        lines.append(text)
        if marker in text:
            return text
    process.kill()
    sys.exit("no '%s' in the output:\n%s" % (marker, "".join(lines[-40:])))


def run_case(keel, game, data, count, mode, heap, frames, warm, timeout):
    with open(os.path.join(game, "crowd-settings.json"), "w") as out:
        json.dump({"count": count, "mode": mode, "frames": frames, "warmFrames": warm}, out)
    for name in ("release-warm", "release-done"):
        if os.path.exists(os.path.join(game, name)):
            os.remove(os.path.join(game, name))
    env = dict(os.environ)
    env.pop("KEEL_MALLOC_DEFAULTS", None)
    if heap == "default":
        env["KEEL_MALLOC_DEFAULTS"] = "1"
    process = subprocess.Popen([keel, "--headless", "--data-dir", data, game], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL, env=env)
    lines = []
    wait_for(process, "crowd: hold warm", lines, timeout)
    before = read_counters(process.pid)
    open(os.path.join(game, "release-warm"), "w").close()
    wait_for(process, "crowd: hold done", lines, timeout)
    after = read_counters(process.pid)
    open(os.path.join(game, "release-done"), "w").close()
    process.stdout.read()
    process.wait()
    summary = [line[line.index("crowd: frames"):] for line in lines if "crowd: frames" in line]
    if process.returncode != 0 or not summary:
        sys.exit("keel failed (status %s):\n%s" % (process.returncode, "".join(lines[-40:])))
    # "crowd: frames N in T ms, median M ms"
    words = summary[0].split()
    measured, elapsed, median = int(words[2]), float(words[4]), float(words[7])
    return {"frame": elapsed / measured, "median": median, "faults": (after[0] - before[0]) / measured,
            "user": (after[1] - before[1]) * 1000 / measured, "sys": (after[2] - before[2]) * 1000 / measured}


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--keel", default=os.path.join(ROOT, "build", "src", "keel"))
    parser.add_argument("--counts", default="50,200,800")
    parser.add_argument("--modes", default=",".join(MODES))
    parser.add_argument("--frames", type=int, default=300, help="measured frames per case")
    parser.add_argument("--warm", type=int, default=60, help="frames before the measure")
    parser.add_argument("--only", choices=HEAPS, help="run one heap setting only")
    parser.add_argument("--timeout", type=float, default=600)
    args = parser.parse_args()
    counts = [int(c) for c in args.counts.split(",")]
    modes = args.modes.split(",")
    for mode in modes:
        if mode not in MODES:
            parser.error("unknown mode %s" % mode)
    heaps = (args.only,) if args.only else HEAPS
    keel = os.path.abspath(args.keel)

    work = tempfile.mkdtemp(prefix="keel-crowd-bench-")
    try:
        game = make_game(work)
        data = os.path.join(work, "data")
        os.mkdir(data)
        print("skeleton crowd, %d frames after %d warm-up frames; per frame: mean (median) time, minor faults, "
              "system and user CPU time of the process" % (args.frames, args.warm))
        print("%5s %-9s %-8s %18s %10s %9s %9s" % ("N", "mode", "heap", "frame ms", "faults", "sys ms", "user ms"))
        for count in counts:
            for mode in modes:
                results = {}
                for heap in heaps:
                    results[heap] = run_case(keel, game, data, count, mode, heap, args.frames, args.warm,
                                             args.timeout)
                    r = results[heap]
                    print("%5d %-9s %-8s %9.2f (%6.2f) %10.1f %9.2f %9.2f" %
                          (count, mode, heap, r["frame"], r["median"], r["faults"], r["sys"], r["user"]), flush=True)
                if len(results) == 2:
                    print("%5s %-9s %-8s %9.2fx" % ("", "", "ratio", results["default"]["frame"] /
                                                   results["tuned"]["frame"]))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
