#!/usr/bin/env python3
"""Writes the project's own small fuzz seeds (run from this folder).

The GIFs use a plain code stream: a clear code before every pixel keeps
the code width fixed, which any decoder reads.
"""
import os
import random
import struct

def codes_for(pixels, min_code):
    clear, end, width = 1 << min_code, (1 << min_code) + 1, min_code + 1
    acc, bits, out = 0, 0, bytearray()
    for code in [c for p in pixels for c in (clear, p)] + [end]:
        acc |= code << bits
        bits += width
        while bits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            bits -= 8
    if bits:
        out.append(acc & 0xFF)
    return bytes(out)

def sub_blocks(data, size=255):
    out = bytearray()
    for i in range(0, len(data), size):
        chunk = data[i:i + size]
        out += bytes([len(chunk)]) + chunk
    return bytes(out + b"\0")

def table(bits):
    return bytes((i * 37 + c * 91) & 0xFF for i in range(1 << bits) for c in range(3))

def image(w, h, pixels, min_code, local_bits=0, interlaced=False, left=0, top=0):
    packed = (0x80 | (local_bits - 1) if local_bits else 0) | (0x40 if interlaced else 0)
    out = b"," + struct.pack("<4HB", left, top, w, h, packed)
    if local_bits:
        out += table(local_bits)
    return out + bytes([min_code]) + sub_blocks(codes_for(pixels, min_code))

def screen(sig, w, h, bits, with_table=True):
    packed = (0x80 if with_table else 0) | 0x70 | (bits - 1)
    out = sig + struct.pack("<2HBBB", w, h, packed, 0, 0)
    return out + (table(bits) if with_table else b"")

def gce():
    return b"!\xf9\x04\x04\x0a\x00\x01\x00"

seeds = {
    "open_decode_fuzzer/one-pixel.gif": screen(b"GIF87a", 1, 1, 1) + image(1, 1, [1], 2) + b";",
    "open_decode_fuzzer/interlaced-local-table.gif":
        screen(b"GIF89a", 5, 9, 2) + image(5, 9, [i % 4 for i in range(45)], 2, local_bits=2, interlaced=True) + b";",
    "open_decode_fuzzer/two-images-extensions.gif":
        screen(b"GIF89a", 8, 8, 8) + gce() + image(8, 8, list(range(64)), 8) + gce()
        + image(4, 4, [3] * 16, 8, left=2, top=2) + b"!\xfe\x05hello\x00" + b";",
    "open_decode_fuzzer/no-global-table-no-trailer.gif":
        screen(b"GIF87a", 6, 3, 4, with_table=False) + image(6, 3, [i % 16 for i in range(18)], 4, local_bits=4),
    "open_decode_fuzzer/netscape-loop.gif":
        screen(b"GIF89a", 3, 2, 1) + b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00" + image(3, 2, [0, 1, 0, 1, 0, 1], 2) + b";",
}
rng = random.Random(7)
seeds["descriptor_api_fuzzer/file-then-calls.bin"] = seeds["open_decode_fuzzer/two-images-extensions.gif"] + bytes(rng.randrange(256) for _ in range(200))
seeds["descriptor_api_fuzzer/calls-only.bin"] = bytes(rng.randrange(256) for _ in range(300))
for i, n in enumerate((16, 64, 400)):
    seeds["roundtrip_fuzzer/random-%d.bin" % i] = bytes(rng.randrange(256) for _ in range(n + 800))
seeds["roundtrip_fuzzer/runs.bin"] = bytes([0x40, 0x20, 3, 1, 1, 8] + [0] * 800 + [i // 30 for i in range(600)])

for name, data in seeds.items():
    with open(name, "wb") as f:
        f.write(data)
