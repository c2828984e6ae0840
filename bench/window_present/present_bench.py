#!/usr/bin/env python3
"""Frame time of keel in a window, run by hand (not by CI).

Runs bench/window_present (a clear of the whole view every frame, frames as
fast as keel presents them) in a window on an Xvfb of its own and reports
the median of the mean frame times of several runs, at each --size. With
--delay MIN MAX the window's X connection goes through a relay that holds
every chunk MIN..MAX ms before passing it on, one after the other, as a
slow link does. With --baseline, a second keel (an earlier build) runs in
the same loop and is reported beside it.

  bench/window_present/present_bench.py --keel build/src/keel [--baseline OLD_KEEL]
      [--size 960x640 --size 200x160] [--delay 20 50] [--runs 5]
"""

import argparse
import os
import random
import re
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
ADAPTER = os.path.join(ROOT, "samples", "sample-game", "jsb-adapter")


def start_xvfb():
    """An Xvfb on the first free display; (process, display number)."""
    read_end, write_end = os.pipe()
    process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
                                "-nolisten", "tcp"], pass_fds=(write_end,),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    with os.fdopen(read_end) as numbers:
        number = numbers.readline().strip()
    if not number:
        sys.exit("Xvfb did not start")
    return process, int(number)


class DelayingRelay:
    """Serves a display number of its own by relaying each connection to
    `target`, holding each chunk a random time in [low, high] seconds."""

    def __init__(self, target, low, high):
        self.target = "/tmp/.X11-unix/X%d" % target
        self.low, self.high = low, high
        self.connections = 0
        # A display number is taken as X servers take them: by its lock file
        # and by its abstract socket, which clients try first and which other
        # servers on this network namespace may hold.
        self.number = target
        while True:
            self.number += 1
            self.lock = "/tmp/.X%d-lock" % self.number
            try:
                lock = os.open(self.lock, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o444)
            except FileExistsError:
                continue
            os.write(lock, b"%10d\n" % os.getpid())
            os.close(lock)
            self.path = "/tmp/.X11-unix/X%d" % self.number
            abstract = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                abstract.bind("\0" + self.path)
            except OSError:
                abstract.close()
                os.unlink(self.lock)
                continue
            break
        if os.path.exists(self.path):
            os.unlink(self.path)
        named = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        named.bind(self.path)
        self.servers = [abstract, named]
        for server in self.servers:
            server.listen(8)
            threading.Thread(target=self.accept, args=(server,), daemon=True).start()

    def accept(self, server):
        while True:
            try:
                client, _ = server.accept()
            except OSError:
                return
            upstream = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                upstream.connect(self.target)
            except OSError as error:
                print("relay: cannot reach the X server: %s" % error, file=sys.stderr)
                client.close()
                continue
            self.connections += 1
            threading.Thread(target=self.relay, args=(client, upstream), daemon=True).start()
            threading.Thread(target=self.relay, args=(upstream, client), daemon=True).start()

    def relay(self, source, sink):
        try:
            while True:
                data = source.recv(65536)
                if not data:
                    break
                time.sleep(random.uniform(self.low, self.high))
                sink.sendall(data)
        except OSError:
            pass
        for end in (source, sink):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass

    def close(self):
        for server in self.servers:
            server.close()
        for path in (self.path, self.lock):
            if os.path.exists(path):
                os.unlink(path)


def frame_time(keel, game, display, size):
    """The game's mean frame time in ms, or None when it printed none."""
    with tempfile.TemporaryDirectory() as data:
        environment = dict(os.environ, DISPLAY=":%d" % display, ALSOFT_DRIVERS="null")
        run = subprocess.run([keel, "--size", size, "--data-dir", data, game], env=environment,
                             stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300, check=False)
    found = re.search(r"frame time ([0-9.]+) ms", run.stdout.decode(errors="replace"))
    return float(found.group(1)) if found else None


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--keel", required=True)
    parser.add_argument("--baseline")
    parser.add_argument("--size", action="append")
    parser.add_argument("--delay", nargs=2, type=float, metavar=("MIN_MS", "MAX_MS"))
    parser.add_argument("--runs", type=int, default=5)
    options = parser.parse_args()
    sizes = options.size or ["960x640"]
    keels = [("keel", options.keel)] + ([("baseline", options.baseline)] if options.baseline else [])

    work = tempfile.mkdtemp()
    game = os.path.join(work, "game")
    shutil.copytree(HERE, game, ignore=shutil.ignore_patterns("*.py"))
    shutil.copytree(ADAPTER, os.path.join(game, "jsb-adapter"))
    xvfb, display = start_xvfb()
    relay = None
    try:
        if options.delay:
            relay = DelayingRelay(display, options.delay[0] / 1000, options.delay[1] / 1000)
            display = relay.number
        for size in sizes:
            times = {name: [] for name, _ in keels}
            for _ in range(options.runs):
                for name, keel in keels:
                    connections = relay.connections if relay else 0
                    measured = frame_time(keel, game, display, size)
                    # keel goes headless when it cannot open the display.
                    if relay is not None and relay.connections == connections:
                        print("%s did not connect through the relay: run left out" % name, file=sys.stderr)
                        measured = None
                    if measured is not None:
                        times[name].append(measured)
            line = [size + (" through a relay of %g-%g ms" % tuple(options.delay) if options.delay else "")]
            for name, _ in keels:
                found = times[name]
                line.append("%s %s ms a frame (%s)" % (
                    name, "%.2f" % statistics.median(found) if found else "-",
                    ", ".join("%.1f" % value for value in found)))
            print(": ".join([line[0], "; ".join(line[1:])]))
    finally:
        if relay is not None:
            relay.close()
        xvfb.terminate()
        xvfb.wait()
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
