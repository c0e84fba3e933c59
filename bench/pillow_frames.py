#!/usr/bin/python3
"""Times Pillow showing every frame of a GIF (ImageSequence, each frame
converted to RGBA) and prints the seconds one pass over the file takes:
the median of passes run for at least a fifth of a second."""
import statistics
import sys
import time

from PIL import Image, ImageSequence

MIN_SECONDS = 0.2


def one_pass(path):
    with Image.open(path) as image:
        for frame in ImageSequence.Iterator(image):
            frame.convert("RGBA")


def main():
    path = sys.argv[1]
    one_pass(path)  # warm the file and the decoder's imports
    times, start = [], time.perf_counter()
    while not times or time.perf_counter() - start < MIN_SECONDS:
        t = time.perf_counter()
        one_pass(path)
        times.append(time.perf_counter() - t)
    print(f"{statistics.median(times):.9f}")


if __name__ == "__main__":
    main()
