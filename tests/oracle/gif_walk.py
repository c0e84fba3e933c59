"""Walks the blocks of a GIF file without decoding pixels.

Used to pick the animated or transparent files of a corpus and to list each
frame's graphic control (disposal, delay, transparent index). A damaged file
yields what was read before the damage, with `damaged` set.
"""
from dataclasses import dataclass, field

EXTENSION_INTRODUCER = 0x21
IMAGE_SEPARATOR = 0x2C
TRAILER = 0x3B
GRAPHIC_CONTROL_LABEL = 0xF9
APPLICATION_LABEL = 0xFF
LOOP_APPLICATIONS = (b"NETSCAPE2.0", b"ANIMEXTS1.0")


@dataclass
class Frame:
    left: int
    top: int
    width: int
    height: int
    interlaced: bool
    has_local_table: bool
    disposal: int = 0
    delay_cs: int = 0
    transparent_index: int | None = None


@dataclass
class Walk:
    screen_width: int = 0
    screen_height: int = 0
    loop_count: int | None = None  # None: no loop extension (plays once)
    frames: list = field(default_factory=list)
    damaged: bool = False

    @property
    def animated(self):
        return len(self.frames) > 1

    @property
    def transparent(self):
        return any(f.transparent_index is not None for f in self.frames)


class _Cut(Exception):
    pass


class _Reader:
    def __init__(self, data):
        self.data, self.pos = data, 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise _Cut()
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def byte(self):
        return self.take(1)[0]

    def u16(self):
        lo, hi = self.take(2)
        return lo | hi << 8

    def sub_blocks(self):
        blocks = []
        while True:
            size = self.byte()
            if size == 0:
                return blocks
            blocks.append(self.take(size))


def walk(data: bytes) -> Walk:
    result = Walk()
    r = _Reader(data)
    pending_control = None
    try:
        if r.take(6) not in (b"GIF87a", b"GIF89a"):
            result.damaged = True
            return result
        result.screen_width, result.screen_height = r.u16(), r.u16()
        flags = r.byte()
        r.take(2)  # background index, pixel aspect
        if flags & 0x80:
            r.take(3 << ((flags & 7) + 1))
        while True:
            block = r.byte()
            if block == TRAILER:
                return result
            if block == EXTENSION_INTRODUCER:
                label = r.byte()
                blocks = r.sub_blocks()
                if label == GRAPHIC_CONTROL_LABEL and blocks and len(blocks[0]) >= 4:
                    g = blocks[0]
                    pending_control = ((g[0] >> 2) & 7, g[1] | g[2] << 8, g[3] if g[0] & 1 else None)
                elif (label == APPLICATION_LABEL and len(blocks) >= 2 and blocks[0] in LOOP_APPLICATIONS
                      and len(blocks[1]) >= 3 and blocks[1][0] == 1 and result.loop_count is None):
                    result.loop_count = blocks[1][1] | blocks[1][2] << 8
            elif block == IMAGE_SEPARATOR:
                left, top, width, height = r.u16(), r.u16(), r.u16(), r.u16()
                flags = r.byte()
                frame = Frame(left, top, width, height, bool(flags & 0x40), bool(flags & 0x80))
                if pending_control:
                    frame.disposal, frame.delay_cs, frame.transparent_index = pending_control
                    pending_control = None
                result.frames.append(frame)
                if flags & 0x80:
                    r.take(3 << ((flags & 7) + 1))
                r.byte()  # LZW minimum code size
                r.sub_blocks()
            else:
                result.damaged = True
                return result
    except _Cut:
        result.damaged = True
        return result


def walk_file(path) -> Walk:
    with open(path, "rb") as f:
        return walk(f.read())
