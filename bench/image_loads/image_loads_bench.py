#!/usr/bin/env python3
"""Image loads one after the other, run by hand (not by CI).

Runs `keel --headless` on a generated game (bench/image_loads/main.js) that
loads PNG images with jsb.loadImage and drops each, in these cases:
  small     2,000 loads of 64, 128 and 256 KiB images (decoded), 64 at a time
  smallest  2,000 loads of 64 KiB images, 64 at a time, right after start
  one-small 1,000 loads of one 128x128 image, 16 at a time, each image's
            data kept until the next one arrives, at 240 frames a second
            (at 60, the 16 answers a frame would set the pace)
  large     200 loads of 1, 2, 4 and 8 MiB images, 9 at a time
  growing   2,000 loads of 400 images growing from 64 KiB to 8 MiB, each
            five times in a row, 16 at a time
  reload    one 1 MiB image a frame for 300 frames, keeping only the newest
  reload20  the same at 20 frames a second
  trickle   40 loads of 1-8 MiB images, 8 at a time, then one 64 KiB image
            every 30 frames for 600 frames, with a full collection a second
  trickle8  40 loads of an 8 MiB image, 16 at a time, then one more every
            30 frames for 600 frames
  trickle-sizes  40 loads of eight sizes from 6 to 8 MiB, 16 at a time,
            then one every 30 frames for 600 frames, the eight in turn
  random    1,500 loads of 80 sizes from 64 KiB to 16 MiB drawn at random,
            4 at a time
  cycling   600 loads of 30 sizes from 256 KiB to 12 MiB in turn, 2 at a time
  shrinking 40 sizes from 16 MiB down to 64 KiB, each loaded three times,
            one at a time
(growing, the trickles of 8 MiB and the last three use one-colour images,
whose files are small) and reports, per case and run, the time the loads
took (for reload and the trickles, the loads done and the time of the
frames), the process's minor page faults, its system and user CPU time,
and its resident memory: for the trickles the mean over the trickle from
2 s after the burst (what a burst leaves while a game goes on loading now
and then), for random, cycling and shrinking the mean over the loads (what
images of many sizes hold while they load), for the others at the end;
and the peak of the resident memory over the same span (over the whole
run for those measured at the end). With --baseline another keel runs the same cases in turn, and the
medians are compared: a fresh page costs a fault and the kernel's zeroing,
so faults and system time show memory that is not reused.

  bench/image_loads/image_loads_bench.py --keel build/src/keel [--baseline OLD_KEEL]
      [--other LABEL=KEEL ...] [--cases small,large,...] [--runs 3] [--cpus 0,1]

Last figures, medians of 6 runs on 2 pinned cores, builds in turn: 85f1920
(before image memory) / 349eeb6 (kept while its size is asked for, within
what was in use at once) / 57b5841 (a small new mapping's pages put in
place in one call; the frame loop no longer spins before each frame).
Time is the loads' for the bursts, the frames' otherwise; resident memory
is the mean for the trickles and the many sizes.
  case           time ms               faults K             sys s               resident MiB      peak MiB
  small           942 /  918 /  868    21 / 18 / 18         0.27 / 0.28 / 0.21  154 / 142 / 141   154 / 142 / 141
  smallest        579 /  567 /  542    18.6 / 17.6 / 17.6   0.23 / 0.23 / 0.18  144 / 140 / 140   144 / 140 / 140
  one-small       334 /  311 /  284    16.9 / 16.8 / 16.8   0.22 / 0.21 / 0.16  137 / 137 / 137   137 / 137 / 137
  large          3558 / 1844 / 1827    254 / 31 / 30        2.26 / 0.46 / 0.45  175 / 188 / 188   207 / 190 / 188
  growing        2966 / 2692 / 2626    132 / 80 / 79        1.12 / 0.90 / 0.77  271 / 236 / 228   318 / 236 / 230
  reload         frame-bound           16.6 / 16.1 / 16.1   0.28 / 0.25 / 0.29  134 / 132 / 133   134 / 133 / 133
  reload20       frame-bound           16.7 / 16.4 / 16.4   0.26 / 0.23 / 0.22  134 / 134 / 134   135 / 134 / 134
  trickle        frame-bound           82 / 31 / 31         1.13 / 0.49 / 0.67  143 / 100 / 100   144 / 100 / 100
  trickle8       frame-bound           252 / 78 / 75        2.09 / 0.71 / 0.63  121 / 135 / 123   146 / 152 / 140
  trickle-sizes  frame-bound           219 / 69 / 69        1.69 / 0.54 / 0.57  121 / 126 / 132   140 / 142 / 148
  random         9457 / 7042 / 7092    621 / 275 / 276      4.69 / 2.25 / 2.29  174 / 166 / 165   228 / 194 / 190
  cycling        7496 / 6842 / 6626    310 / 409 / 410      2.73 / 3.30 / 3.03  157 / 144 / 146   186 / 166 / 166
  shrinking      3686 / 2434 / 2476    158 / 65 / 65        1.16 / 0.55 / 0.58  131 / 125 / 124   150 / 151 / 146
The trickles' and cycling's memory moves from run to run with when V8
collects (trickle-sizes: 115-147 MiB, trickle8: 122-147 MiB in either of
the last two builds; cycling holds more the faster its loads go), and
trickle's system time with them; 6 more runs each of shrinking and random
gave 2526 / 2576 ms and 7467 / 7476 ms (57b5841 / 349eeb6). one-small at
60 frames a second takes 1,050 ms in all three: 16 answers a frame. A
fresh page costs tens of microseconds on this virtual machine (a 64 KiB
block mapped and written: 300-1,000 us; with its pages put in place in one
call: 170-400 us; kept and written again: 1 us), so what sets a small
image's cost is how many of its pages are fresh; 85f1920 faults as many in
(the script's copies in V8's buffers).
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
import threading
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
SAMPLE_GAME = os.path.join(ROOT, "samples", "sample-game")

# One colour each (the file is small beside the pixels, as in most games):
# 6 to 8 MiB decoded, three size classes.
EIGHT_SIZES = ["f1254.png", "f1282.png", "f1310.png", "f1338.png", "f1366.png", "f1394.png", "f1421.png", "f1448.png"]
GROWING = ["grow/g%03d.png" % i for i in range(400)]
# Many sizes: drawn at random, in turn, and shrinking (one colour each).
_DRAWS = random.Random(7)
RANDOM_SIDES = [int((64 * 1024 * 256 ** _DRAWS.random() / 4) ** 0.5) for _ in range(80)]
RANDOM = ["many/r%d.png" % _DRAWS.randrange(80) for _ in range(1500)]
CYCLING_SIDES = [int((256 * 1024 * 48 ** (i / 29) / 4) ** 0.5) for i in range(30)]
CYCLING = ["many/c%d.png" % i for i in range(30)]
SHRINKING_SIDES = [int((16 * 2 ** 20 * (1 / 256) ** (i / 39) / 4) ** 0.5) for i in range(40)]
SHRINKING = ["many/s%d.png" % i for i in range(40)]
CASES = {
    "small": {"mode": "burst", "images": ["s128.png", "s181.png", "s256.png"], "count": 2000, "inflight": 64},
    "smallest": {"mode": "burst", "images": ["s128.png"], "count": 2000, "inflight": 64},
    "one-small": {"mode": "burst", "images": ["s128.png"], "count": 1000, "inflight": 16, "keep": True, "fps": 240},
    "large": {"mode": "burst", "images": ["p512.png", "p724.png", "p1024.png", "p1448.png"], "count": 200,
              "inflight": 9},
    "growing": {"mode": "burst", "images": GROWING, "repeat": 5, "count": 2000, "inflight": 16},
    "reload": {"mode": "reload", "images": ["p512.png"], "count": 300, "inflight": 1},
    "reload20": {"mode": "reload", "images": ["p512.png"], "count": 300, "inflight": 1, "fps": 20},
    "trickle": {"mode": "trickle", "images": ["p512.png", "p724.png", "p1024.png", "p1448.png"], "burst": 40,
                "trickle": ["s128.png"], "count": 600, "inflight": 8, "collect": 60},
    "trickle8": {"mode": "trickle", "images": ["f1448.png"], "burst": 40, "trickle": ["f1448.png"], "count": 600,
                 "inflight": 16},
    "trickle-sizes": {"mode": "trickle", "images": EIGHT_SIZES, "burst": 40, "trickle": EIGHT_SIZES, "count": 600,
                      "inflight": 16},
    "random": {"mode": "burst", "images": RANDOM, "count": 1500, "inflight": 4, "memory": "loads"},
    "cycling": {"mode": "burst", "images": CYCLING, "count": 600, "inflight": 2, "memory": "loads"},
    "shrinking": {"mode": "burst", "images": SHRINKING, "repeat": 3, "count": 120, "inflight": 1, "memory": "loads"},
}
DEFAULT_CASES = "small,smallest,one-small,large,growing,reload,reload20,trickle,trickle8,trickle-sizes,random,cycling,shrinking"
SIDES = {"s128.png": 128, "s181.png": 181, "s256.png": 256, "p512.png": 512, "p724.png": 724, "p1024.png": 1024,
         "p1448.png": 1448}
# The trickle's memory is its mean from this long after the burst.
TRICKLE_SETTLES_S = 2.0


def chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def noisy_png(side, seed):
    """An RGBA PNG of a gradient with noise: it compresses about as a photo does."""
    rnd = random.Random(seed)
    rows = []
    for y in range(side):
        base = y * 192 // side
        table = bytes((base + (n & 63)) & 255 for n in range(256))
        rows.append(b"\0" + rnd.randbytes(side * 4).translate(table))

    header = struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) +
            chunk(b"IEND", b""))


def flat_png(side, rgba):
    rows = (b"\0" + rgba * side) * side
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows, 1)) + chunk(b"IEND", b""))


def make_game(work):
    game = os.path.join(work, "game")
    os.makedirs(game)
    shutil.copytree(os.path.join(SAMPLE_GAME, "jsb-adapter"), os.path.join(game, "jsb-adapter"))
    shutil.copy(os.path.join(HERE, "main.js"), game)
    for name, side in SIDES.items():
        with open(os.path.join(game, name), "wb") as out:
            out.write(noisy_png(side, side))
    for name in EIGHT_SIZES:
        with open(os.path.join(game, name), "wb") as out:
            out.write(flat_png(int(name[1:-4]), bytes((200, 120, 40, 255))))
    os.makedirs(os.path.join(game, "grow"))
    for i, name in enumerate(GROWING):
        # One colour each: quick to make, and only the pixels are large.
        side = int(round(128 * (1448 / 128) ** (i / (len(GROWING) - 1))))
        with open(os.path.join(game, name), "wb") as out:
            out.write(flat_png(side, bytes((i & 255, 7, 9, 255))))
    os.makedirs(os.path.join(game, "many"))
    for prefix, sides in (("r", RANDOM_SIDES), ("c", CYCLING_SIDES), ("s", SHRINKING_SIDES)):
        for i, side in enumerate(sides):
            with open(os.path.join(game, "many", "%s%d.png" % (prefix, i)), "wb") as out:
                out.write(flat_png(side, bytes((i * 3 & 255, 100, 200, 255))))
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
    peak = 0
    trickle_from = None
    loads_from = None
    samples = []
    sampling = threading.Event()

    def sample():
        while not sampling.wait(0.05):
            samples.append((time.monotonic(), resident_mib(process.pid)))

    sampler = threading.Thread(target=sample, daemon=True)
    sampler.start()
    for line in process.stdout:
        text = line.decode(errors="replace").strip()
        if "MARK trickle" in text:
            trickle_from = time.monotonic() + TRICKLE_SETTLES_S
        if "MARK loads" in text:
            loads_from = time.monotonic()
        if "failed load" in text:
            sys.exit("keel failed a load in the %s case" % case)
        if "image loads:" in text:
            # Printed at the last frame, before the app ends.
            resident = resident_mib(process.pid)
            since = None
            if trickle_from is not None:
                since = trickle_from
            elif CASES[case].get("memory") == "loads":
                since = loads_from
            during = [rss for t, rss in samples if since is None or t >= since]
            peak = max(during + [resident])
            if since is not None and during:
                resident = statistics.mean(during)
            # "image loads: N in T ms"
            words = text.split("image loads:")[1].split()
            result = {"loads": int(words[0]), "ms": float(words[2])}
        if time.monotonic() > deadline:
            process.kill()
            break
    sampling.set()
    sampler.join()
    _, status, usage = os.wait4(process.pid, 0)
    shutil.rmtree(data, ignore_errors=True)
    if result is None or status != 0:
        sys.exit("keel did not finish the %s case (status %d)" % (case, status))
    result.update(faults=usage.ru_minflt, sys=usage.ru_stime, user=usage.ru_utime, rss=resident, peak=peak)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--keel", default=os.path.join(ROOT, "build", "src", "keel"))
    parser.add_argument("--baseline", help="another keel, run in turn with the same cases")
    parser.add_argument("--other", action="append", default=[], metavar="LABEL=KEEL",
                        help="one more keel, run in turn and compared with the baseline (repeatable)")
    parser.add_argument("--cases", default=DEFAULT_CASES)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpus", default="", help="taskset's CPU list for keel, e.g. 0,1")
    parser.add_argument("--timeout", type=float, default=120)
    args = parser.parse_args()
    keels = [("keel", args.keel)] + [tuple(other.split("=", 1)) for other in args.other]
    keels += [("baseline", args.baseline)] if args.baseline else []
    cases = args.cases.split(",")
    work = tempfile.mkdtemp(prefix="keel-image-loads-")
    try:
        game = make_game(work)
        results = {}
        print("%-13s %-9s %8s %10s %10s %8s %8s %8s %9s" % ("case", "keel", "loads", "time ms", "faults", "sys s",
                                                             "user s", "rss MiB", "peak MiB"))
        for case in cases:
            for run in range(args.runs):
                for label, keel in keels:
                    r = run_case(keel, game, case, args.cpus, args.timeout)
                    results.setdefault((case, label), []).append(r)
                    print("%-13s %-9s %8d %10.0f %10d %8.2f %8.2f %8.0f %9.0f" %
                          (case, label, r["loads"], r["ms"], r["faults"], r["sys"], r["user"], r["rss"], r["peak"]),
                          flush=True)
        if args.baseline:
            for label, _ in keels[:-1]:
                print("\nmedians, %s against baseline:" % label)
                for case in cases:
                    ours, theirs = results[(case, label)], results[(case, "baseline")]
                    line = []
                    for key in ("ms", "faults", "sys", "rss", "peak"):
                        a = statistics.median(r[key] for r in ours)
                        b = statistics.median(r[key] for r in theirs)
                        line.append("%s %.2fx" % (key, a / b if b else float("inf")))
                    print("%-13s %s" % (case, ", ".join(line)))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
