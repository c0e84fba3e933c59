#!/usr/bin/python3
"""Writes the four benchmark sequences of the animation writer, each as
frame000.ppm... and frame000.png... in OUT/NAME (PNG for gifski):
  pan     - a photograph panned (90 frames)
  zoom    - a photograph zoomed into (90 frames)
  ball    - a shaded ball moving over a static photograph (90 frames)
  screen  - a screen recording of an editor: text typed line by line,
            a blinking cursor, one scroll (120 frames)
Frames are 640 x 360. Usage: make_sequences.py PHOTO OUT [NAME...]"""
import math
import os
import sys

from PIL import Image, ImageDraw, ImageFont

W, H = 640, 360
FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"


def save(frames, out):
    os.makedirs(out, exist_ok=True)
    for i, frame in enumerate(frames):
        frame.save(os.path.join(out, "frame%03d.ppm" % i))
        frame.save(os.path.join(out, "frame%03d.png" % i))


def pan(photo, count=90):
    for f in range(count):
        t = f / (count - 1)
        window_h = photo.height * 0.6
        window_w = window_h * W / H
        left = (photo.width - window_w) * t
        top = (photo.height - window_h) * 0.4
        yield photo.resize((W, H), Image.LANCZOS, box=(left, top, left + window_w, top + window_h))


def zoom(photo, count=90):
    for f in range(count):
        t = f / (count - 1)
        window_w = photo.width * (1.0 - 0.5 * t)
        window_h = window_w * H / W
        left = (photo.width - window_w) * 0.5
        top = (photo.height - window_h) * 0.5
        yield photo.resize((W, H), Image.LANCZOS, box=(left, top, left + window_w, top + window_h))


def ball(photo, count=90):
    background = photo.resize((W, H), Image.LANCZOS, box=(0, 0, photo.width, photo.width * H / W))
    radius = 28
    # A shaded sphere: light from the upper left.
    sprite = Image.new("RGBA", (2 * radius, 2 * radius), (0, 0, 0, 0))
    pixels = sprite.load()
    for y in range(2 * radius):
        for x in range(2 * radius):
            dx, dy = (x - radius + 0.5) / radius, (y - radius + 0.5) / radius
            if dx * dx + dy * dy <= 1:
                dz = math.sqrt(1 - dx * dx - dy * dy)
                light = max(0.0, (-0.5 * dx - 0.5 * dy + 0.7 * dz))
                pixels[x, y] = (int(40 + 200 * light), int(20 + 60 * light), int(30 + 40 * light), 255)
    for f in range(count):
        t = f / count
        cx = int(60 + (W - 120) * t)
        cy = int(H * 0.55 - abs(math.sin(t * 3 * math.pi)) * 140)
        frame = background.copy()
        frame.paste(sprite, (cx - radius, cy - radius), sprite)
        yield frame


def screen(count=120):
    font = ImageFont.truetype(FONT, 14)
    text = [
        "#include <stdio.h>", "", "/* Counts the lines of its input. */", "int main(void)", "{",
        "    int c, lines = 0;", "    while ((c = getchar()) != EOF)", "        if (c == '\\n')",
        "            ++lines;", "    printf(\"%d\\n\", lines);", "    return 0;", "}", "", "/* end */",
        "static int helper(int x) { return x * 2; }", "static int other(int y) { return y + 1; }",
        "/* more text so that the editor scrolls */", "int more(void) { return helper(other(3)); }",
        "int last(void) { return more(); }", "",
    ]
    typed = 0
    total = sum(len(line) + 1 for line in text)
    for f in range(count):
        typed = min(total, typed + 6)
        frame = Image.new("RGB", (W, H), (250, 250, 245))
        draw = ImageDraw.Draw(frame)
        draw.rectangle((0, 0, W, 22), fill=(60, 63, 65))
        draw.text((8, 3), "editor - count.c", font=font, fill=(220, 220, 220))
        draw.rectangle((0, 22, 40, H), fill=(235, 235, 230))
        left = typed
        shown = []
        for line in text:
            if left <= 0:
                break
            shown.append(line[:left])
            left -= len(line) + 1
        first = max(0, len(shown) - 18)   # the view scrolls once the text passes 18 lines
        y = 28
        for n, line in enumerate(shown[first:], start=first + 1):
            draw.text((6, y), "%3d" % n, font=font, fill=(150, 150, 150))
            draw.text((48, y), line, font=font, fill=(30, 30, 120) if line.startswith("/*") else (20, 20, 20))
            y += 18
        if (f // 8) % 2 == 0:
            x = 48 + int(font.getlength(shown[-1] if shown else ""))
            draw.rectangle((x, y - 18, x + 1, y - 3), fill=(0, 0, 0))
        yield frame


def main():
    photo = Image.open(sys.argv[1]).convert("RGB")
    out = sys.argv[2]
    names = sys.argv[3:] or ["pan", "zoom", "ball", "screen"]
    makers = {"pan": lambda: pan(photo), "zoom": lambda: zoom(photo), "ball": lambda: ball(photo), "screen": screen}
    for name in names:
        save(list(makers[name]()), os.path.join(out, name))


if __name__ == "__main__":
    main()
