#!/usr/bin/python3
"""Writes the frames of a generated true-colour animation: a photograph
panned and zoomed over N frames of W x H, as binary PPM files
frame000.ppm... in OUT. Usage: make_pan_zoom.py PHOTO OUT [N W H]"""
import os
import sys

from PIL import Image


def main():
    photo, out = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 60
    width = int(sys.argv[4]) if len(sys.argv) > 4 else 640
    height = int(sys.argv[5]) if len(sys.argv) > 5 else 480
    source = Image.open(photo).convert("RGB")
    os.makedirs(out, exist_ok=True)
    for f in range(count):
        t = f / max(count - 1, 1)
        # The window shrinks from the whole height to 60 % of it (a zoom
        # in) while it moves from the left edge to the right one.
        window_h = source.height * (1.0 - 0.4 * t)
        window_w = window_h * width / height
        left = (source.width - window_w) * t
        top = (source.height - window_h) * (0.5 - 0.3 * t)
        box = (left, top, left + window_w, top + window_h)
        frame = source.resize((width, height), Image.LANCZOS, box=box)
        frame.save(os.path.join(out, "frame%03d.ppm" % f))


if __name__ == "__main__":
    main()
