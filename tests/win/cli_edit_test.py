#!/usr/bin/env python3
"""The editing commands of wingif-cli under Wine, checked at the byte
level: set-loop, set-delay and comment change only their bytes; pick and
delete keep the image data of the frames they leave alone byte for byte
and show the frames asked for (Pillow's reading); optimize is never
larger and shows the same frames; crop and resize give their sizes;
standard input and output, --force, and bad arguments.

usage: cli_edit_test.py WINGIF_CLI_EXE SAMPLES_DIR WORK_DIR [CORPUS_DIR]
"""
import os
import shutil
import subprocess
import sys

from PIL import Image, ImageSequence

from cli_checks import CLI, CORPUS, ENV, FILE, OK, SAMPLES, USAGE, WORK, check, failures, w


def run(*args, stdin=b""):
    p = subprocess.run(["wine", CLI, *args], input=stdin, capture_output=True, env=ENV, timeout=300)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def read(path):
    with open(path, "rb") as f:
        return f.read()


def blocks(data):
    """(kind, start, end) of each block after the global table: kind is
    'gce', 'loop', 'comment', 'app', 'ext', 'image' or 'trailer'; for an
    image also the offset of its code size byte."""
    pos = 13 + (3 << ((data[10] & 7) + 1) if data[10] & 0x80 else 0)
    out = []
    while pos < len(data):
        start = pos
        if data[pos] == 0x3B:
            out.append(("trailer", start, pos + 1, None))
            break
        if data[pos] == 0x21:
            label = data[pos + 1]
            pos += 2
            first = data[pos + 1:pos + 1 + data[pos]]
            while data[pos]:
                pos += data[pos] + 1
            pos += 1
            kind = {0xF9: "gce", 0xFE: "comment"}.get(label, "ext")
            if label == 0xFF:
                kind = "loop" if first in (b"NETSCAPE2.0", b"ANIMEXTS1.0") else "app"
            out.append((kind, start, pos, None))
            continue
        flags = data[pos + 9]
        pos += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
        code = pos
        pos += 1
        while data[pos]:
            pos += data[pos] + 1
        pos += 1
        out.append(("image", start, pos, code))
    return out


def image_data(data):
    return [data[code:end] for kind, start, end, code in blocks(data) if kind == "image"]


def changed_offsets(a, b):
    return [i for i in range(len(a)) if a[i] != b[i]] if len(a) == len(b) else None


def inside(offsets, spans):
    return all(any(s <= o < e for s, e in spans) for o in offsets)


def composited(path):
    with Image.open(path) as im:
        return [frame.convert("RGBA").tobytes() for frame in ImageSequence.Iterator(im)]


def value_edits(path, name):
    source = read(path)
    spans = blocks(source)
    loops = [(s, e) for kind, s, e, _ in spans if kind == "loop"]
    controls = [(s + 3, s + 6) for kind, s, e, _ in spans if kind == "gce"]   # flags and delay

    rc, _, err = run("set-loop", "--force", path, w("loop.gif"), "7")
    out = read(w("loop.gif")) if rc == OK else b""
    if loops:
        diff = changed_offsets(source, out)
        check(f"{name}: set-loop changes only the loop extension", diff is not None and inside(diff, loops), diff)
    else:
        check(f"{name}: set-loop adds one loop extension", rc == OK and len(out) == len(source) + 19 and
              out[:len(source) - 1].startswith(source[:13]), err)

    rc, _, err = run("set-delay", "--force", path, w("delay.gif"), "23")
    out = read(w("delay.gif")) if rc == OK else b""
    frames = [kind for kind, *_ in spans].count("image")
    if len(controls) == frames:
        diff = changed_offsets(source, out)
        check(f"{name}: set-delay changes only graphic control bytes", diff is not None and inside(diff, controls), diff)
    with Image.open(w("delay.gif")) as im:
        durations = [frame.info.get("duration") for frame in ImageSequence.Iterator(im)]
    check(f"{name}: set-delay gives every frame 230 ms", durations == [230] * frames, durations)

    rc, _, err = run("comment", "--force", path, w("comment.gif"), "made by wingif")
    out = read(w("comment.gif")) if rc == OK else b""
    block = b"\x21\xfe\x0emade by wingif\x00"
    at = spans[0][1] if spans else 13
    check(f"{name}: comment inserts one block after the colour table",
          out == source[:at] + block + source[at:], err)
    rc, _, err = run("comment", "--force", w("comment.gif"), w("uncomment.gif"), "--remove")
    removed = read(w("uncomment.gif")) if rc == OK else b""
    comments = [(s, e) for kind, s, e, _ in spans if kind == "comment"]
    expected = bytearray()
    last = 0
    for s, e in comments:
        expected += source[last:s]
        last = e
    expected += source[last:]
    check(f"{name}: comment --remove leaves out every comment", removed == bytes(expected), err)


def frame_edits(path, name):
    source = read(path)
    shown = composited(path)
    data = image_data(source)
    count = len(data)
    keep = [f for f in range(count) if f % 3 != 1]
    listed = ",".join(str(f) for f in range(count) if f % 3 == 1)
    rc, _, err = run("delete", "--force", path, w("deleted.gif"), listed)
    out = read(w("deleted.gif")) if rc == OK else b""
    check(f"{name}: delete leaves {len(keep)} frames", rc == OK and len(image_data(out)) == len(keep), err)
    if rc == OK:
        kept = image_data(out)
        check(f"{name}: delete keeps the first frame's data", kept[0] == data[0])
        check(f"{name}: delete shows the frames kept (Pillow)",
              composited(w("deleted.gif")) == [shown[f] for f in keep])
    rc, _, err = run("pick", "--force", path, w("picked.gif"), f"0-{count - 1}")
    check(f"{name}: pick of every frame keeps every byte", rc == OK and read(w("picked.gif")) == source, err)
    rc, _, err = run("pick", "--force", path, w("repeat.gif"), "0,0,1-")
    out = read(w("repeat.gif")) if rc == OK else b""
    check(f"{name}: pick 0,0,1- keeps every frame's data", image_data(out) == [data[0]] + data, err)


def reencodings(path, name):
    source = read(path)
    shown = composited(path)
    rc, _, err = run("optimize", "--force", path, w("optimized.gif"))
    check(f"{name}: optimize is no larger and shows the same frames (Pillow)",
          rc == OK and len(read(w("optimized.gif"))) <= len(source) and composited(w("optimized.gif")) == shown, err)
    with Image.open(path) as im:
        width, height = im.size
    box = (width // 4, height // 4, width // 4 + width // 2, height // 4 + height // 2)
    rc, _, err = run("crop", "--force", path, w("cropped.gif"), "%d,%d,%d,%d" % (box[0], box[1], box[2] - box[0], box[3] - box[1]))
    ok = rc == OK
    if ok:
        with Image.open(w("cropped.gif")) as im:
            ok = im.size == (box[2] - box[0], box[3] - box[1])
    check(f"{name}: crop gives the rectangle", ok, err)
    rc, _, err = run("resize", "--force", path, w("resized.gif"), "%dx_" % (width // 2))
    ok = rc == OK
    if ok:
        with Image.open(w("resized.gif")) as im:
            ok = im.size == (width // 2, round(height * (width // 2) / width)) and len(composited(w("resized.gif"))) <= len(shown)
    check(f"{name}: resize W x _ keeps the aspect", ok, err)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    frames = os.path.join(SAMPLES, "frames.gif")
    value_edits(frames, "frames.gif")
    frame_edits(frames, "frames.gif")
    reencodings(frames, "frames.gif")
    if CORPUS and os.path.isdir(CORPUS):
        muybridge = os.path.join(CORPUS, "wuffs", "muybridge.gif")
        if os.path.exists(muybridge):
            value_edits(muybridge, "muybridge.gif")
            frame_edits(muybridge, "muybridge.gif")
            reencodings(muybridge, "muybridge.gif")

    # Standard input and output, refusals.
    looped = read(w("loop.gif"))   # the last set-loop's output
    rc, out, _ = run("set-loop", "-", "-", "none", stdin=looped)
    check("set-loop - - reads standard input and writes standard output",
          rc == OK and len(out) == len(looped) - 19 and out.endswith(b";"))
    rc, _, err = run("set-loop", frames, w("loop.gif"), "3")
    check("an existing output is refused without --force", rc == FILE and "exists" in err, err)
    for args, problem in [(("pick", frames, w("x.gif"), "5-3"), "upwards"),
                          (("pick", frames, w("x.gif"), "0,x"), "like 0-9"),
                          (("pick", frames, w("x.gif"), "999"), "past"),
                          (("delete", frames, w("x.gif"), "0-"), "no frame"),
                          (("set-loop", frames, w("x.gif"), "often"), "loop count"),
                          (("set-delay", frames, w("x.gif"), "70000"), "delay"),
                          (("comment", frames, w("x.gif")), "TEXT or --remove"),
                          (("crop", frames, w("x.gif"), "0,0,0,1"), "X,Y,W,H"),
                          (("crop", frames, w("x.gif"), "0,0,9999,1"), "reaches past"),
                          (("resize", frames, w("x.gif"), "_x_"), "WxH"),
                          (("resize", frames, w("x.gif"), "10"), "WxH")]:
        rc, _, err = run(*args)
        check(f"{' '.join(args[:1] + args[3:])} is refused", rc == USAGE and problem in err, err)
    check("nothing is left under a refused name", not os.path.exists(w("x.gif")))
    check("no temporary file is left", not [n for n in os.listdir(WORK) if n.startswith("~")])
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
