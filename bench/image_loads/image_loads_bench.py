#!/usr/bin/env python3
"""Image loads one after the other, run by hand (not by CI).

Runs `keel --headless` on a generated game (bench/image_loads/main.js) that
loads PNG images with jsb.loadImage and drops each, in three cases:
  small   2,000 loads of 64, 128 and 256 KiB images (decoded), 64 at a time
  large   200 loads of 1, 2, 4 and 8 MiB images, 9 at a time
  reload  one 1 MiB image a frame for 300 frames, keeping only the newest
  trickle 40 loads of 1-8 MiB images, 8 at a time, then one 64 KiB image
          every 30 frames, for 600 frames in all
and reports, per case and run, the time the loads took (for reload and
trickle, the loads done and the time of the frames), the process's minor
page faults, its system and user CPU time, and its resident memory at the
end (for trickle: what a burst of images leaves while a game goes on
loading now and then). With --baseline another keel runs the same cases
in turn, and the medians are compared: a fresh page costs a fault and the
kernel's zeroing, so faults and system time show memory that is not reused.

  bench/image_loads/image_loads_bench.py --keel build/src/keel [--baseline OLD_KEEL]
      [--cases small,large,reload,trickle] [--runs 3] [--cpus 0,1]
"""

import argparse
import json
import os
import random
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SAMPLE_GAME = os.path.join(ROOT, "samples", "sample-game")

CASES = {
    "small": {"mode": "burst", "images": ["s128.png", "s181.png", "s256.png"], "count": 2000, "inflight": 64},
    "large": {"mode": "burst", "images": ["p512.png", "p724.png", "p1024.png", "p1448.png"], "count": 200,
              "inflight": 9},
    "reload": {"mode": "reload", "images": ["p512.png"], "count": 300, "inflight": 1},
    "trickle": {"mode": "trickle", "images": ["p512.png", "p724.png", "p1024.png", "p1448.png", "s128.png"],
                "burst": 40, "count": 600, "inflight": 8},
}
SIDES = {"s128.png": 128, "s181.png": 181, "s256.png": 256, "p512.png": 512, "p724.png": 724, "p1024.png": 1024,
         "p1448.png": 1448}


def noisy_png(side, seed):
    """An RGBA PNG of a gradient with noise: it compresses about as a photo does."""
    rnd = random.Random(seed)
    rows = []
    for y in range(side):
        base = y * 192 // side
        table = bytes((base + (n & 63)) & 255 for n in range(256))
        rows.append(b"\0" + rnd.randbytes(side * 4).translate(table))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) +
            chunk(b"IEND", b""))


def make_game(work):
    game = os.path.join(work, "game")
    os.makedirs(game)
    shutil.copytree(os.path.join(SAMPLE_GAME, "jsb-adapter"), os.path.join(game, "jsb-adapter"))
    shutil.copy(os.path.join(HERE, "main.js"), game)
    for name, side in SIDES.items():
        with open(os.path.join(game, name), "wb") as out:
            out.write(noisy_png(side, side))
    return game


def resident_mib(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024
    except OSError:
        pass
    return 0


def run_case(keel, game, case, cpus, timeout):
    with open(os.path.join(game, "image-loads.json"), "w") as out:
        json.dump(CASES[case], out)
    data = tempfile.mkdtemp(prefix="keel-image-loads-data-")
    command = [keel, "--headless", "--data-dir", data, game]
    if cpus:
        command = ["taskset", "-c", cpus] + command
    env = dict(os.environ, ALSOFT_DRIVERS="null")
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                               env=env)
    deadline = time.monotonic() + timeout
    result = None
    resident = 0
    for line in process.stdout:
        text = line.decode(errors="replace").strip()
        if "image loads:" in text:
            # Printed at the last frame, before the app ends.
            resident = resident_mib(process.pid)
            # "image loads: N in T ms"
            words = text.split("image loads:")[1].split()
            result = {"loads": int(words[0]), "ms": float(words[2])}
        if time.monotonic() > deadline:
            process.kill()
            break
    _, status, usage = os.wait4(process.pid, 0)
    shutil.rmtree(data, ignore_errors=True)
    if result is None or status != 0:
        sys.exit("keel did not finish the %s case (status %d)" % (case, status))
    result.update(faults=usage.ru_minflt, sys=usage.ru_stime, user=usage.ru_utime, rss=resident)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--keel", default=os.path.join(ROOT, "build", "src", "keel"))
    parser.add_argument("--baseline", help="another keel, run in turn with the same cases")
    parser.add_argument("--cases", default="small,large,reload,trickle")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpus", default="", help="taskset's CPU list for keel, e.g. 0,1")
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()
    keels = [("keel", args.keel)] + ([("baseline", args.baseline)] if args.baseline else [])
    cases = args.cases.split(",")
    work = tempfile.mkdtemp(prefix="keel-image-loads-")
    try:
        game = make_game(work)
        results = {}
        print("%-7s %-9s %8s %10s %10s %8s %8s %8s" % ("case", "keel", "loads", "time ms", "faults", "sys s", "user s",
                                                     "rss MiB"))
        for case in cases:
            for run in range(args.runs):
                for label, keel in keels:
                    r = run_case(keel, game, case, args.cpus, args.timeout)
                    results.setdefault((case, label), []).append(r)
                    print("%-7s %-9s %8d %10.0f %10d %8.2f %8.2f %8.0f" % (case, label, r["loads"], r["ms"],
                                                                           r["faults"], r["sys"], r["user"],
                                                                           r["rss"]), flush=True)
        if args.baseline:
            print("\nmedians, keel against baseline:")
            for case in cases:
                ours, theirs = results[(case, "keel")], results[(case, "baseline")]
                line = []
                for key in ("ms", "faults", "sys", "rss"):
                    a = statistics.median(r[key] for r in ours)
                    b = statistics.median(r[key] for r in theirs)
                    line.append("%s %.2fx" % (key, a / b if b else float("inf")))
                print("%-7s %s" % (case, ", ".join(line)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
