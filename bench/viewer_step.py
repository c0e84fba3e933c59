#!/usr/bin/env python3
"""Time from a Right key to the next frame on screen in wingif-view (the
title names the frame once it is drawn), for one or more viewer builds on
one file, in interleaved rounds; prints the median per build.

usage: viewer_step.py WINDOW_PROBE_EXE FILE.gif STEPS ROUNDS VIEWER_EXE...
Run under a display with WINEPREFIX set (scripts/wine-env.sh,
wingif_with_display); pin with taskset for steadier figures.
"""
import os
import re
import statistics
import subprocess
import sys
import time

PROBE, GIF, STEPS, ROUNDS, VIEWERS = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4]), sys.argv[5:]
ENV = dict(os.environ, WINEDEBUG="-all")
VK_SPACE, VK_RIGHT = 0x20, 0x27


def x_window(part, timeout=120):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
        for line in tree.splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) "([^"]*)"', line)
            if m and part in m.group(2):
                return m.group(1), m.group(2)
        time.sleep(0.05)
    return None, None


def title_of(window):
    out = subprocess.run(["xprop", "-id", window, "WM_NAME"], capture_output=True, text=True).stdout
    m = re.search(r'= "(.*)"', out)
    return m.group(1) if m else ""


def frame(title):
    m = re.search(r"(?:frame|image) (\d+) of", title)
    return int(m.group(1)) if m else None


def steps(viewer):
    p = subprocess.Popen(["wine", viewer, GIF], env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window, title = x_window("wingif-view - ")
        cls = "wingif-view"
        if "frame" in title:  # a player: pause it first
            subprocess.run(["wine", PROBE, "key", cls, str(VK_SPACE)], env=ENV)
            while "paused" not in title_of(window):
                time.sleep(0.01)
        times = []
        for _ in range(STEPS):
            before = frame(title_of(window))
            start = time.monotonic()
            subprocess.run(["wine", PROBE, "key", cls, str(VK_RIGHT)], env=ENV)
            while frame(title_of(window)) == before:
                time.sleep(0.002)
            times.append(time.monotonic() - start)
        return times
    finally:
        subprocess.run(["wine", PROBE, "key", "wingif-view", "27"], env=ENV)  # Esc
        try:
            p.wait(timeout=20)
        except subprocess.TimeoutExpired:
            p.kill()
            p.wait()
        while x_window("wingif-view - ", 0.2)[0]:
            time.sleep(0.05)


def main():
    results = {v: [] for v in VIEWERS}
    for _ in range(ROUNDS):
        for v in VIEWERS:
            results[v] += steps(v)
    for v in VIEWERS:
        print(f"{v}: median {statistics.median(results[v]) * 1000:.0f} ms from key to next frame "
              f"({len(results[v])} steps, includes starting window_probe)")


if __name__ == "__main__":
    main()
