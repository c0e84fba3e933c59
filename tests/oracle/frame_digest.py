"""The frame digest of the golden table, for Python callers: the first 16
bytes (hex) of SHA-256 over straight-alpha B,G,R,A bytes, rows top down,
with B,G,R zeroed where A is 0."""
import hashlib


def bgra_from_rgba(rgba: bytes) -> bytes:
    out = bytearray(len(rgba))
    out[0::4], out[1::4], out[2::4], out[3::4] = rgba[2::4], rgba[1::4], rgba[0::4], rgba[3::4]
    for i in range(3, len(out), 4):
        if out[i] == 0:
            out[i - 3:i] = b"\0\0\0"
    return bytes(out)


def digest_bgra(bgra: bytes) -> str:
    return hashlib.sha256(bgra).hexdigest()[:32]
