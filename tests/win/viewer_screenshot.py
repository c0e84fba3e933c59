#!/usr/bin/env python3
"""Starts wingif-view on a GIF under the current X display (Xvfb), takes a
screenshot of its window and checks that the picture shown is the GIF's
first image, pixel for pixel.

usage: viewer_screenshot.py WINGIF_VIEW_EXE FILE.gif
"""
import os
import re
import subprocess
import sys
import tempfile
import time

from PIL import Image


def find_window(title_part, timeout=30.0):
    deadline = time.time() + timeout
    while time.time() < deadline:
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
        for line in tree.splitlines():
            m = re.match(r'\s*(0x[0-9a-f]+) "([^"]*)"', line)
            if m and title_part in m.group(2):
                return m.group(1), m.group(2)
        time.sleep(0.25)
    return None, None


def locate(shot, picture):
    """Offset of picture inside shot, or None."""
    sw, sh = shot.size
    pw, ph = picture.size
    s, p = shot.load(), picture.load()
    row0 = [p[x, 0] for x in range(pw)]
    for oy in range(0, sh - ph + 1):
        for ox in range(0, sw - pw + 1):
            if all(s[ox + x, oy] == row0[x] for x in range(pw)):
                if all(s[ox + x, oy + y] == p[x, y] for y in range(ph) for x in range(pw)):
                    return ox, oy
    return None


def main():
    exe, gif = sys.argv[1], sys.argv[2]
    env = dict(os.environ, WINEDEBUG="-all")
    viewer = subprocess.Popen(["wine", exe, gif], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window, title = find_window("wingif-view - image")
        if not window:
            print("the viewer window did not appear", file=sys.stderr)
            return 1
        print("window:", title)
        time.sleep(1.0)  # let it paint
        with tempfile.TemporaryDirectory() as tmp:
            png = os.path.join(tmp, "shot.png")
            subprocess.run(["import", "-window", window, png], check=True)
            shot = Image.open(png).convert("RGB")
        picture = Image.open(gif).convert("RGB")
        where = locate(shot, picture)
        if where is None:
            print(f"the picture ({picture.size}) is not in the {shot.size} screenshot", file=sys.stderr)
            return 1
        print("picture found at", where)
        if "1 of" not in title:
            print("the title does not name the image", file=sys.stderr)
            return 1
        return 0
    finally:
        viewer.kill()
        viewer.wait()


if __name__ == "__main__":
    sys.exit(main())
