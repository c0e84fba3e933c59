#!/usr/bin/env python3
"""Writes the project's own sample GIFs into samples/ (run once; the files
are committed). No third-party data: the pictures are computed here."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "samples")


def lzw(min_code_size, pixels):
    """Plain GIF LZW: clear first, end code last, codes LSB first."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, buf, nbits = bytearray(), 0, 0
    width, nxt, table = min_code_size + 1, end + 1, {}

    def put(code, w):
        nonlocal buf, nbits
        buf |= code << nbits
        nbits += w
        while nbits >= 8:
            out.append(buf & 0xFF)
            buf >>= 8
            nbits -= 8

    put(clear, width)
    prefix = pixels[0]
    for p in pixels[1:]:
        key = (prefix, p)
        if key in table:
            prefix = table[key]
            continue
        put(prefix, width)
        if nxt < 4096:
            table[key] = nxt
            nxt += 1
            if nxt > (1 << width) and width < 12:
                width += 1
        else:
            put(clear, width)
            table, width, nxt = {}, min_code_size + 1, end + 1
        prefix = p
    put(prefix, width)
    if nxt == (1 << width) and width < 12:
        width += 1
    put(end, width)
    if nbits:
        out.append(buf & 0xFF)
    return bytes(out)


def sub_blocks(data):
    out = bytearray()
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out.append(0)
    return bytes(out)


def interlaced_order(height):
    for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)):
        yield from range(start, height, step)


def image(left, top, w, h, rows, bits, interlaced=False, local=None):
    packed = (0x40 if interlaced else 0) | (bits - 1)
    out = bytearray(b"," + struct.pack("<HHHH", left, top, w, h))
    if local is not None:
        packed |= 0x80
    out.append(packed)
    if local is not None:
        for c in local:
            out += bytes(c)
    order = interlaced_order(h) if interlaced else range(h)
    pixels = [p for y in order for p in rows[y]]
    mcs = max(2, bits)
    out.append(mcs)
    out += sub_blocks(lzw(mcs, pixels))
    return bytes(out)


def palette(n):
    cols = []
    for i in range(n):
        t = i / max(1, n - 1)
        cols.append((int(255 * t), int(255 * (0.5 + 0.5 * math.sin(6.28 * t))), int(255 * (1 - t))))
    return cols


def header(sig, w, h, bits, colors, background=0):
    out = bytearray(sig + struct.pack("<HH", w, h))
    out.append(0x80 | 0x70 | (bits - 1))
    out += bytes([background, 0])
    for c in colors:
        out += bytes(c)
    return bytes(out)


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def main():
    os.makedirs(OUT, exist_ok=True)
    # A 96 x 64 picture in 32 colours: rings over a diagonal gradient.
    w, h = 96, 64
    rows = [[(int(math.hypot(x - 48, y - 32) / 3) + (x + y) // 16) % 32 for x in range(w)] for y in range(h)]
    write("rings.gif", header(b"GIF87a", w, h, 5, palette(32)) + image(0, 0, w, h, rows, 5) + b";")
    # The same picture stored interlaced.
    write("rings-interlaced.gif", header(b"GIF89a", w, h, 5, palette(32)) + image(0, 0, w, h, rows, 5, True) + b";")
    # Three frames of an animation, the later ones smaller and offset, with
    # graphic control extensions and a comment.
    gce = b"\x21\xF9\x04\x04\x0A\x00\x00\x00"
    data = header(b"GIF89a", 64, 48, 4, palette(16))
    for k in range(3):
        fw, fh = 64 - 16 * k, 48 - 12 * k
        frows = [[((x // 4) + (y // 4) + k) % 16 for x in range(fw)] for y in range(fh)]
        data += gce + image(8 * k, 6 * k, fw, fh, frows, 4)
    data += b"\x21\xFE\x0Bwingif demo\x00;"
    write("frames.gif", data)
    # An animation that loops forever over a transparent canvas: a ball
    # going round, each frame a 16 x 16 rectangle cleared after it is shown
    # (disposal 2), index 0 transparent.
    loop = b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"
    data = header(b"GIF89a", 64, 64, 2, [(0, 0, 0), (255, 140, 0), (190, 70, 0), (255, 255, 255)]) + loop
    for k in range(8):
        a = 2 * math.pi * k / 8
        left, top = int(24 + 20 * math.cos(a)), int(24 + 20 * math.sin(a))
        drows = [[0 if (x - 7.5) ** 2 + (y - 7.5) ** 2 > 56 else 3 if (x - 5) ** 2 + (y - 5) ** 2 < 5
                  else 1 if x + y < 16 else 2 for x in range(16)] for y in range(16)]
        data += b"\x21\xF9\x04\x09\x06\x00\x00\x00" + image(left, top, 16, 16, drows, 2)
    write("orbit.gif", data + b";")


if __name__ == "__main__":
    main()
