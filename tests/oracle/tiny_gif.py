"""Writes small GIF files for oracle fixtures: every pixel a literal LZW code,
so the bytes are plain to check and any decoder reads them the same way."""
import struct
from dataclasses import dataclass

GIF_MAX_CODE_BITS = 12


@dataclass
class TinyFrame:
    left: int
    top: int
    width: int
    height: int
    indices: bytes
    disposal: int = 0
    delay_cs: int = 0
    transparent_index: int | None = None
    local_table: list | None = None  # list of (r, g, b)


def _table_bits(table):
    bits = 1
    while (1 << bits) < len(table):
        bits += 1
    return bits


def _table_bytes(table, bits):
    padded = list(table) + [(0, 0, 0)] * ((1 << bits) - len(table))
    return b"".join(bytes(c) for c in padded)


def _literal_lzw(indices, min_code_size):
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    out, acc, nbits = bytearray(), 0, 0
    width = min_code_size + 1

    def emit(code):
        nonlocal acc, nbits
        acc |= code << nbits
        nbits += width
        while nbits >= 8:
            out.append(acc & 0xFF)
            acc >>= 8
            nbits -= 8

    emit(clear)
    next_code, first = end + 1, True
    for value in indices:
        emit(value)
        if first:
            first = False
            continue
        # Mirror the decoder: each code after the first adds a table entry.
        next_code += 1
        if next_code == (1 << width) and width < GIF_MAX_CODE_BITS:
            width += 1
        if next_code >= (1 << GIF_MAX_CODE_BITS) - 2:
            emit(clear)
            width, next_code, first = min_code_size + 1, end + 1, True
    emit(end)
    if nbits:
        out.append(acc & 0xFF)
    blocks = bytearray([min_code_size])
    for i in range(0, len(out), 255):
        chunk = out[i:i + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\0")


def tiny_gif(width, height, global_table, frames, loop_count=None):
    bits = _table_bits(global_table)
    data = bytearray(b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80 | 0x70 | (bits - 1), 0, 0))
    data += _table_bytes(global_table, bits)
    if loop_count is not None:
        data += b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + struct.pack("<H", loop_count) + b"\0"
    for f in frames:
        packed = (f.disposal << 2) | (1 if f.transparent_index is not None else 0)
        data += b"\x21\xf9\x04" + struct.pack("<BHB", packed, f.delay_cs, f.transparent_index or 0) + b"\0"
        flags, table_bits = 0, bits
        if f.local_table:
            table_bits = _table_bits(f.local_table)
            flags = 0x80 | (table_bits - 1)
        data += b"\x2c" + struct.pack("<HHHHB", f.left, f.top, f.width, f.height, flags)
        if f.local_table:
            data += _table_bytes(f.local_table, table_bits)
        data += _literal_lzw(f.indices, max(2, table_bits))
    return bytes(data + b"\x3b")
