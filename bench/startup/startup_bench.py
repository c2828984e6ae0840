#!/usr/bin/env python3
"""Start-up of keel against `node -e 0`, run by hand (not by CI).

Times, as medians of interleaved runs, `keel --headless --frames 1` of two
tiny games against `node -e 0` in the same loop:
  close_first_tick  ends in its first tick (the non-drawing start)
  quad_first_tick   draws a textured quad in its first tick, then ends
and reports each ratio to node, the time of the first tick, the peak resident
memory (ru_maxrss) and the private dirty memory (Private_Dirty of
/proc/PID/smaps_rollup) at the first tick. The bundled sample game's memory
at its first frame report is given too. With --baseline, a second keel (an
earlier build) runs in the same loop and is reported beside it.

  bench/startup/startup_bench.py --keel build/src/keel [--baseline OLD_KEEL] [--runs 15]
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ADAPTER = os.path.join(ROOT, "samples", "sample-game", "jsb-adapter")
SAMPLE_GAME = os.path.join(ROOT, "samples", "sample-game")
GAMES = ("close_first_tick", "quad_first_tick")

# Goals of the start-up work.
MAX_CLOSE_RATIO = 1.3
MAX_PRIVATE_DIRTY_MIB = 16.0


def make_game(work, name):
    """A copy of the bench game with the sample game's adapter beside it."""
    game = os.path.join(work, name)
    shutil.copytree(os.path.join(HERE, name), game)
    shutil.copytree(ADAPTER, os.path.join(game, "jsb-adapter"))
    return game


def keel_command(keel, game, data):
    return [keel, "--headless", "--frames", "1", "--data-dir", data, game]


def timed_run(command):
    """Wall seconds from exec to exit, peak RSS in KiB and the first-tick
    time (seconds after exec, when the game printed it; else None)."""
    out = tempfile.TemporaryFile()
    wall_start = time.time()
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    elapsed = time.perf_counter() - start
    process.returncode = os.waitstatus_to_exitcode(status)
    out.seek(0)
    text = out.read().decode("utf-8", "replace")
    first_tick = None
    for line in text.splitlines():
        if "bench: first tick at " in line:
            first_tick = int(line.rsplit(" ", 1)[1]) / 1000.0 - wall_start
    if process.returncode != 0:
        sys.exit("failed (status %d): %s\n%s" % (process.returncode, " ".join(command), text))
    if "not drawn" in text:
        sys.exit("the quad game did not draw:\n" + text)
    return elapsed, usage.ru_maxrss, first_tick


def read_memory(pid):
    """Private_Dirty and Rss of the process, in KiB."""
    fields = {}
    with open("/proc/%d/smaps_rollup" % pid) as rollup:
        for line in rollup:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":") and parts[1].isdigit():
                fields[parts[0][:-1]] = int(parts[1])
    return fields


def wait_for_line(process, marker, timeout=20.0):
    deadline = time.monotonic() + timeout
    lines = []
    while time.monotonic() < deadline:
        line = process.stdout.readline()
        if not line:
            break
        text = line.decode("utf-8", "replace")
        lines.append(text)
        if marker in text:
            return True
    sys.exit("no '%s' in the output:\n%s" % (marker, "".join(lines)))


def memory_at_first_tick(keel, game, data):
    """Holds the game in its first tick (the "hold" file) while reading its memory."""
    # Pages of a freshly written file (a new build) count as dirty until
    # they are written back.
    os.sync()
    hold = os.path.join(game, "hold")
    release = os.path.join(game, "release")
    open(hold, "w").close()
    try:
        process = subprocess.Popen(keel_command(keel, game, data), stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        wait_for_line(process, "bench: first tick")
        memory = read_memory(process.pid)
        open(release, "w").close()
        process.stdout.read()
        process.wait()
        return memory
    finally:
        for path in (hold, release):
            if os.path.exists(path):
                os.remove(path)


def memory_of_sample_game(keel, data):
    os.sync()
    process = subprocess.Popen([keel, "--headless", "--data-dir", data, SAMPLE_GAME], stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
    try:
        wait_for_line(process, "sample game: frame 1 ")
        return read_memory(process.pid)
    finally:
        process.send_signal(signal.SIGTERM)
        process.stdout.read()
        process.wait()


def mib(kib):
    return kib / 1024.0


def report_keel(label, keel, games, data, times, peaks, first_ticks, node_time, memory_runs):
    print("%s: %s" % (label, keel))
    ratios = {}
    for name in GAMES:
        key = (label, name)
        median = statistics.median(times[key])
        ratios[name] = median / node_time
        tick = statistics.median(first_ticks[key]) * 1000 if first_ticks[key] else float("nan")
        print("  %-18s %8.1f ms   %.2fx node   first tick at %5.1f ms   peak %6.1f MiB" %
              (name, median * 1000, ratios[name], tick, mib(statistics.median(peaks[key]))))
    private = {}
    for name in GAMES:
        samples = [memory_at_first_tick(keel, games[name], data) for _ in range(memory_runs)]
        private[name] = statistics.median(s.get("Private_Dirty", 0) for s in samples)
        print("  %-18s Private_Dirty at the first tick %5.1f MiB   Rss %5.1f MiB" %
              (name, mib(private[name]), mib(statistics.median(s.get("Rss", 0) for s in samples))))
    sample = memory_of_sample_game(keel, data)
    print("  %-18s Private_Dirty %5.1f MiB   Rss %5.1f MiB (at its first frame report)" %
          ("sample game", mib(sample.get("Private_Dirty", 0)), mib(sample.get("Rss", 0))))
    close_ok = ratios["close_first_tick"] <= MAX_CLOSE_RATIO
    memory_ok = mib(private["close_first_tick"]) <= MAX_PRIVATE_DIRTY_MIB
    print("  goals: non-drawing start <= %.1fx node: %s; its private dirty memory <= %.0f MiB: %s" %
          (MAX_CLOSE_RATIO, "met" if close_ok else "NOT met", MAX_PRIVATE_DIRTY_MIB,
           "met" if memory_ok else "NOT met"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--keel", default=os.path.join(ROOT, "build", "src", "keel"))
    parser.add_argument("--baseline", help="another keel to run in the same loop, for a before and after")
    parser.add_argument("--node", default="node")
    parser.add_argument("--runs", type=int, default=15, help="interleaved runs of each (at least 10)")
    parser.add_argument("--memory-runs", type=int, default=5)
    args = parser.parse_args()
    if args.runs < 10:
        parser.error("--runs must be at least 10")
    keels = {"keel": os.path.abspath(args.keel)}
    if args.baseline:
        keels["baseline"] = os.path.abspath(args.baseline)

    work = tempfile.mkdtemp(prefix="keel-startup-bench-")
    try:
        games = {name: make_game(work, name) for name in GAMES}
        data = os.path.join(work, "data")
        os.mkdir(data)
        commands = {"node": [args.node, "-e", "0"]}
        for label, keel in keels.items():
            for name, game in games.items():
                commands[(label, name)] = keel_command(keel, game, data)

        # One warm-up round fills the page cache; it is not counted.
        for command in commands.values():
            timed_run(command)
        times = {key: [] for key in commands}
        peaks = {key: [] for key in commands}
        first_ticks = {key: [] for key in commands}
        order = list(commands)
        for run in range(args.runs):
            # Each round starts with another of them: no fixed neighbour.
            rotated = order[run % len(order):] + order[:run % len(order)]
            for key in rotated:
                elapsed, peak, first_tick = timed_run(commands[key])
                times[key].append(elapsed)
                peaks[key].append(peak)
                if first_tick is not None:
                    first_ticks[key].append(first_tick)

        node_time = statistics.median(times["node"])
        print("start-up, medians of %d interleaved runs; memory, medians of %d runs" %
              (args.runs, args.memory_runs))
        print("node -e 0: %.1f ms, peak %.1f MiB" % (node_time * 1000, mib(statistics.median(peaks["node"]))))
        for label, keel in keels.items():
            report_keel(label, keel, games, data, times, peaks, first_ticks, node_time, args.memory_runs)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
