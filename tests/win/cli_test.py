#!/usr/bin/env python3
"""Runs wingif-cli under Wine: every command on the samples and on corpus
files, bad arguments, missing, existing and read-only outputs, non-ASCII
names and standard input/output, checking stdout, stderr and the exit code
of each case of one table. `info --json` is compared with Pillow's and
giflib's (giftext's) view of the same files.

usage: cli_test.py WINGIF_CLI_EXE FILE_HOLDER_EXE SAMPLES_DIR WORK_DIR [CORPUS_DIR]
       cli_test.py --small-disk WINGIF_CLI_EXE FILE_HOLDER_EXE SAMPLES_DIR WORK_DIR
(--small-disk: the commands that fill the disk that WINGIF_SMALL_DISK names;
see small_disk_run.sh)
"""
import glob
import io
import json
import os
import re
import shlex
import shutil
import stat
import struct
import subprocess
import sys
import time

from PIL import Image

SMALL_DISK = len(sys.argv) > 1 and sys.argv[1] == "--small-disk"
if SMALL_DISK:
    del sys.argv[1]
CLI, HOLDER, SAMPLES, WORK = sys.argv[1:5]
# WINGIF_SHARED_DIR in the environment overrides the corpus folder given.
CORPUS = (os.path.join(os.environ["WINGIF_SHARED_DIR"], "corpus") if os.environ.get("WINGIF_SHARED_DIR")
          else sys.argv[5] if len(sys.argv) > 5 else "")
SKIP_EXIT_CODE = 77  # CTest's SKIP_RETURN_CODE: the corpus cases did not run
corpus_skipped = []
ENV = dict(os.environ, WINEDEBUG="-all", LANG="C.UTF-8")
failures = []

# Exit codes of the tool (its --help lists them).
OK, FILE, USAGE, CLIPBOARD = 0, 1, 2, 3


def run(args, stdin=b"", cwd=None):
    p = subprocess.run(["wine", CLI, *args], input=stdin, capture_output=True, env=ENV, timeout=600, cwd=cwd)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace").replace("\r", "")


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else ": " + detail))
    if not condition:
        failures.append(name)


def w(*parts):
    return os.path.join(WORK, *parts)


def pixels(path, mode="RGBA"):
    im = Image.open(path)
    return im.size, list(im.convert(mode).getdata())


def leftovers():
    found = []
    for root, _, names in os.walk(WORK):
        found += [os.path.join(root, n) for n in names if n.startswith("~wgf")]
    return found


def tiny_animation(count, delay_cs=3):
    """count 1x1 frames (two colours alternating), a loop extension of 2
    and a transparent index on odd frames: more images than wingif.dll's
    1000 slots when count is large."""
    out = bytearray(b"GIF89a" + (1).to_bytes(2, "little") * 2 + bytes([0x80, 0, 0]) + bytes([0, 0, 0, 255, 255, 255]))
    out += b"\x21\xff\x0bNETSCAPE2.0\x03\x01" + (2).to_bytes(2, "little") + b"\x00"
    for i in range(count):
        flags = 0x04 | (1 if i % 2 else 0)  # keep; transparency on odd frames
        out += bytes([0x21, 0xF9, 4, flags]) + delay_cs.to_bytes(2, "little") + bytes([1, 0])
        out += b"\x2c" + bytes(4) + (1).to_bytes(2, "little") * 2 + b"\x00"
        # Code size 2: clear, the index (1 on even frames, 0 on odd), end.
        out += bytes([2, 2, 0x4C if i % 2 == 0 else 0x44, 0x01, 0])
    out += b"\x21\xfe\x05hello\x00;"
    return bytes(out)


def setup():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(w("folder"))
    shutil.copy(os.path.join(SAMPLES, "rings.gif"), w("ñ-日本.gif"))
    with open(w("existing.bmp"), "wb") as f:
        f.write(b"keep me")
    with open(w("readonly.bmp"), "wb") as f:
        f.write(b"read only")
    os.chmod(w("readonly.bmp"), stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
    with open(w("not-a-gif.gif"), "wb") as f:
        f.write(b"hello, this is text\n")
    with open(os.path.join(SAMPLES, "frames.gif"), "rb") as f:
        whole = f.read()
    with open(w("cut.gif"), "wb") as f:
        f.write(whole[: len(whole) // 2])
    with open(w("many.gif"), "wb") as f:
        f.write(tiny_animation(1200))
    with open(w("held.gif"), "wb") as f:
        f.write(whole)
    with open(w("empty.txt"), "wb") as f:
        f.write(b"\r\n\n")
    with open(w("names-missing.txt"), "w") as f:
        f.write(w("nosuch.bmp") + "\n")


def main():
    setup()
    rings, frames = os.path.join(SAMPLES, "rings.gif"), os.path.join(SAMPLES, "frames.gif")
    # Each case: name, arguments, exit code, what stdout holds (a regular
    # expression, or None for empty), what the one line of stderr holds
    # (None: stderr empty).
    cases = [
        ("version", ["version"], OK, r"^wingif Version 12\.57\n$", None),
        ("--version", ["--version"], OK, r"^wingif Version 12\.57\n$", None),
        ("-V", ["-V"], OK, r"^wingif Version 12\.57\n$", None),
        ("--help lists commands and exit codes", ["--help"], OK, r"to-bmp \[--composite\].*frames .*Exit codes:\n  0  done", None),
        ("help of a command", ["help", "from-bmp"], OK, r"^usage: wingif-cli from-bmp .*--delay CS.*Exit codes", None),
        ("command --help", ["info", "--help"], OK, r"^usage: wingif-cli info \[--json\] FILE\n.*--json", None),
        ("info", ["info", frames], OK,
         r"frames\.gif: GIF89a, 3 images, logical screen 64x48\n.*loop: none.*comment 0: wingif demo\n.*"
         r"\n    1  48x36 +8,6 +global +sequential +0\.10s +keep +-\n", None),
        ("info of a non-ASCII name", ["info", w("ñ-日本.gif")], OK, r"ñ-日本\.gif: GIF87a, 1 image, logical screen 96x64", None),
        ("info of more than 1000 images", ["info", w("many.gif")], OK,
         r"1200 images.*loop: count 2 \(plays 3 times\).*comment 0: hello\n.*note: 1200 images.*\n 1199  1x1 .* 0\.03s +keep +1\n$", None),
        ("info of a cut file", ["info", w("cut.gif")], OK, r"end: cut short at byte \d+", None),
        ("no command", [], USAGE, None, "no command given"),
        ("unknown command", ["frobnicate"], USAGE, None, "unknown command 'frobnicate'"),
        ("unknown option", ["info", "--frob", frames], USAGE, None, "unknown option '--frob'"),
        ("an option of another command", ["info", "--composite", frames], USAGE, None, "unknown option '--composite'"),
        ("info without a file", ["info"], USAGE, None, "missing arguments (usage: wingif-cli info"),
        ("too many arguments", ["paste", "a", "b"], USAGE, None, "too many arguments"),
        ("index not a number", ["to-bmp", rings, "abc", w("x.bmp")], USAGE, None, "INDEX 'abc' is not an image number"),
        ("index past the images", ["to-bmp", frames, "3", w("x.bmp")], USAGE, None, "has no image 3 (it has 3 images, 0 to 2)"),
        ("index past the legacy 1000", ["to-bmp", w("many.gif"), "1100", w("x.bmp")], USAGE, None, "past the first 1000"),
        ("composite index past the frames", ["to-bmp", "--composite", w("many.gif"), "1200", w("x.bmp")], USAGE, None,
         "has no image 1200 (it has 1200 images, 0 to 1199)"),
        ("--delay without a number", ["from-bmp", "--delay", "x", "a.bmp", "b.gif"], USAGE, None, "--delay takes"),
        ("--loop out of range", ["from-bmp", "--loop", "70000", "a.bmp", "b.gif"], USAGE, None, "--loop takes"),
        ("--quality out of range", ["from-bmp", "--quality", "0", "a.bmp", "b.gif"], USAGE, None, "--quality takes"),
        ("--colors out of range", ["from-bmp", "--colors", "257", "a.bmp", "b.gif"], USAGE, None, "--colors takes"),
        ("--dither of no kind", ["from-bmp", "--dither", "some", "a.bmp", "b.gif"], USAGE, None, "--dither takes"),
        ("--max-bytes of no size", ["from-bmp", "--max-bytes", "0", "a.bmp", "b.gif"], USAGE, None, "--max-bytes takes"),
        ("missing file", ["info", w("nosuch.gif")], FILE, None, "nosuch.gif: no such file"),
        ("missing non-ASCII file", ["to-bmp", w("nosuch-日本.gif"), w("x.bmp")], FILE, None, "nosuch-日本.gif: no such file"),
        ("missing folder", ["info", w("nofolder", "a.gif")], FILE, None, "a.gif: folder does not exist"),
        ("a directory as input", ["info", w("folder")], FILE, None, "folder: is a directory"),
        ("not a GIF", ["info", w("not-a-gif.gif")], FILE, None, "not-a-gif.gif: not a GIF file"),
        ("not a GIF to-bmp", ["to-bmp", w("not-a-gif.gif"), w("x.bmp")], FILE, None, "not-a-gif.gif: not a GIF file"),
        ("existing output", ["to-bmp", rings, w("existing.bmp")], FILE, None,
         "existing.bmp: exists already (use --force to replace it)"),
        ("a directory as output", ["to-bmp", rings, w("folder")], FILE, None, "folder: is a directory"),
        ("output in a missing folder", ["to-bmp", rings, w("nofolder", "x.bmp")], FILE, None, "x.bmp: folder does not exist"),
        ("read-only output with --force", ["to-bmp", "--force", rings, w("readonly.bmp")], FILE, None, "readonly.bmp: is read-only"),
        ("not a BMP", ["from-bmp", rings, w("x.gif")], FILE, None, "rings.gif: not a BMP file"),
        ("frames into a folder whose parent is missing", ["frames", frames, w("nofolder", "sub")], FILE, None,
         "sub: folder does not exist"),
        # An output's name says its format: a name of another one is refused.
        ("to-bmp to a .png name", ["to-bmp", rings, "0", w("x.png")], USAGE, None,
         "x.png: the name says PNG, but the output is a BMP file (name it .bmp)"),
        ("to-bmp --composite to a .gif name", ["to-bmp", "--composite", rings, w("x.gif")], USAGE, None,
         "x.gif: the name says GIF, but the output is a BMP file (name it .bmp)"),
        ("from-bmp to a .bmp name", ["from-bmp", w("a.bmp"), w("x.bmp")], USAGE, None,
         "x.bmp: the name says BMP, but the output is a GIF file (name it .gif)"),
        ("paste to a .JPG name", ["paste", w("x.JPG")], USAGE, None, "x.JPG: the name says JPEG"),
        ("from-bmp of an empty list", ["from-bmp", "@" + w("empty.txt"), w("x.gif")], FILE, None,
         "empty.txt: the list names no files"),
        ("from-bmp of a missing list", ["from-bmp", "@" + w("nosuch.txt"), w("x.gif")], FILE, None,
         "nosuch.txt: no such file"),
        ("from-bmp of a list naming a missing file", ["from-bmp", "@" + w("names-missing.txt"), w("x.gif")], FILE, None,
         "nosuch.bmp: no such file"),
        ("frames into a file", ["frames", frames, w("existing.bmp")], FILE, None, "existing.bmp: is not a folder"),
    ]
    for name, args, code, out_pattern, err_text in cases:
        rc, out, err = run(args)
        text = out.decode("utf-8", "replace")
        lines = [l for l in err.splitlines() if l]
        good = rc == code
        good = good and (re.search(out_pattern, text, re.S) is not None if out_pattern else text == "")
        good = good and (not lines if err_text is None else len(lines) == 1 and lines[0].startswith("wingif-cli: ") and err_text in lines[0])
        good = good and not any(l != l.rstrip() for l in text.splitlines())
        check(name, good, f"rc={rc} stdout={text[:600]!r} stderr={err!r}")
    # On a console (a pseudo-terminal: Wine's console) the text goes out as
    # UTF-16 through WriteConsoleW; the terminal then shows the name whole.
    if shutil.which("script"):
        # A wide terminal, so that a long checkout path does not wrap the line.
        command = "stty cols 1000; " + " ".join(shlex.quote(a) for a in ["wine", CLI, "info", w("nosuch-日本.gif")])
        p = subprocess.run(["script", "-qec", command, "/dev/null"], capture_output=True, env=ENV, timeout=600)
        shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", p.stdout).decode("utf-8", "replace")
        check("a console shows a non-ASCII name", p.returncode == FILE and "nosuch-日本.gif: no such file" in shown, repr(shown))
    else:
        print("skip the console case: no script(1)")
    check("failures leave existing outputs as they were",
          open(w("existing.bmp"), "rb").read() == b"keep me" and open(w("readonly.bmp"), "rb").read() == b"read only")
    check("failures leave no file", not os.path.exists(w("x.bmp")) and not os.path.exists(w("x.gif")) and not leftovers(),
          repr(leftovers()))

    # Files written, read back by Pillow.
    rc, _, err = run(["to-bmp", rings, w("rings.bmp")])
    check("to-bmp", rc == OK and pixels(w("rings.bmp"), "RGB") == pixels(rings, "RGB"), err)
    rc, _, err = run(["to-bmp", frames, "2", w("日本-frame2.bmp")])
    check("to-bmp INDEX to a non-ASCII name", rc == OK and Image.open(w("日本-frame2.bmp")).size == (64, 48), err)
    rc, _, err = run(["to-bmp", "--force", rings, w("existing.bmp")])
    check("to-bmp --force replaces", rc == OK and pixels(w("existing.bmp"), "RGB") == pixels(rings, "RGB"), err)
    rc, out, err = run(["to-bmp", "-", "-"], stdin=open(rings, "rb").read())
    check("to-bmp from stdin to stdout", rc == OK and out[:2] == b"BM" and pixels(io.BytesIO(out), "RGB") == pixels(rings, "RGB"), err)
    rc, out, err = run(["info", "-"], stdin=open(frames, "rb").read())
    check("info of stdin", rc == OK and b"(standard input): GIF89a, 3 images" in out, err)
    rc, out, err = run(["info", "-"], stdin=b"GIF8")
    check("info of a cut stdin", rc == FILE and "(standard input): the file ends early" in err, f"rc={rc} {err!r}")

    rc, _, err = run(["from-bmp", w("rings.bmp"), w("again.gif")])
    check("from-bmp", rc == OK and pixels(w("again.gif"), "RGB") == pixels(rings, "RGB"), err)
    rc, out, err = run(["from-bmp", w("rings.bmp"), "-"])
    check("from-bmp to stdout", rc == OK and out[:6] == b"GIF87a" and pixels(io.BytesIO(out), "RGB") == pixels(rings, "RGB"), err)
    rc, _, err = run(["from-bmp", "-", w("stdin.gif")], stdin=open(w("rings.bmp"), "rb").read())
    check("from-bmp of stdin", rc == OK and pixels(w("stdin.gif"), "RGB") == pixels(rings, "RGB"), err)
    hat = os.path.join(CORPUS, "truecolour", "hat.bmp") if CORPUS else ""
    if os.path.exists(hat):
        rc, _, err = run(["from-bmp", hat, w("hat.gif")])
        check("from-bmp of a true-colour BMP", rc == OK and Image.open(w("hat.gif")).size == (90, 112), err)
    else:
        corpus_skipped.append("from-bmp of a true-colour BMP")

    # Composited frames: the canvas as a browser shows it, alpha kept.
    rc, _, err = run(["to-bmp", "--composite", w("many.gif"), "1", w("composite1.bmp")])
    size, data = pixels(w("composite1.bmp"))
    check("to-bmp --composite keeps alpha", rc == OK and Image.open(w("composite1.bmp")).mode == "RGBA" and size == (1, 1)
          and data == [(0, 0, 0, 255)], f"{err} {size} {data}")
    os.makedirs(w("frames-out"))
    rc, _, err = run(["frames", frames, w("frames-out")])
    names = sorted(n for n in os.listdir(w("frames-out")) if n != "delays.txt")
    im = Image.open(frames)
    expected = []
    for i in range(3):
        im.seek(i)
        expected.append(list(im.convert("RGBA").getdata()))
    check("frames writes every composited frame", rc == OK and names == ["frame-0000.bmp", "frame-0001.bmp", "frame-0002.bmp"]
          and all(pixels(w("frames-out", n))[1] == expected[i] for i, n in enumerate(names)), f"{err} {names}")
    rc, _, err = run(["frames", frames, w("frames-out")])
    check("frames refuses existing frame files", rc == FILE and "frame-0000.bmp: exists already" in err, err)
    rc, _, err = run(["frames", "--force", frames, w("frames-out")])
    check("frames --force", rc == OK, err)

    # Several BMPs as an animation, read back by Pillow.
    bmps = [w("frames-out", n) for n in names]
    rc, _, err = run(["from-bmp", "--delay", "25", "--loop", "3", *bmps, w("anim.gif")])
    good = rc == OK
    if good:
        im = Image.open(w("anim.gif"))
        good = im.n_frames == 3 and im.info.get("loop") == 3
        for i in range(3):
            im.seek(i)
            good = good and im.info.get("duration") == 250 and list(im.convert("RGBA").getdata()) == expected[i]
    check("from-bmp of several BMPs --delay --loop", good, err)
    # The writer's settings: photograph-like frames, smaller at a lower
    # quality and with fewer colours; a budget no quality meets leaves
    # nothing.
    photo = []
    for f in range(3):
        path = w(f"photo{f}.bmp")
        bmp32(path, 64, 48, [((x * 7 + f * 5) & 255, (y * 5 + x) & 255, (x * y // 3) & 255, 255)
                             for y in range(48) for x in range(64)])
        photo.append(path)
    sizes = {}
    for name, options in (("default", []), ("quality", ["--quality", "40"]), ("colors", ["--colors", "16", "--dither", "ordered"]),
                          ("threads", ["--threads", "3"])):
        rc, _, err = run(["from-bmp", *options, *photo, w(f"photo-{name}.gif")])
        sizes[name] = os.path.getsize(w(f"photo-{name}.gif")) if rc == OK else None
        check(f"from-bmp {' '.join(options) or 'of photographs'}", rc == OK and Image.open(w(f"photo-{name}.gif")).n_frames == 3, err)
    check("from-bmp --quality 40 and --colors 16 write smaller files, --threads the same one",
          None not in sizes.values() and sizes["quality"] < sizes["default"] and sizes["colors"] < sizes["default"]
          and open(w("photo-threads.gif"), "rb").read() == open(w("photo-default.gif"), "rb").read(), str(sizes))
    rc, _, err = run(["from-bmp", "--max-bytes", "300", *photo, w("photo-budget.gif")])
    check("from-bmp --max-bytes no quality meets", rc != OK and "does not fit the byte budget" in err
          and not os.path.exists(w("photo-budget.gif")), err)
    rc, _, err = run(["from-bmp", "--max-bytes", "20K", *photo, w("photo-fits.gif")])
    check("from-bmp --max-bytes 20K", rc == OK and os.path.getsize(w("photo-fits.gif")) <= 20 * 1024, err)
    rc, _, err = run(["from-bmp", bmps[0], w("rings.bmp"), w("mixed.gif")])
    check("from-bmp of BMPs of two sizes", rc == FILE and "96x64, not the first frame's 64x48" in err
          and not os.path.exists(w("mixed.gif")), err)
    for loop, expected_loop in (("forever", 0), ("0", 0), ("none", None)):
        out = w(f"one-frame-{loop}.gif")
        rc, _, err = run(["from-bmp", "--loop", loop, w("composite1.bmp"), out])
        check(f"from-bmp of one BMP with --loop {loop}", rc == OK and Image.open(out).info.get("loop") == expected_loop, err)

    # The clipboard: copy then paste.
    rc, _, err = run(["copy", w("ñ-日本.gif")])
    check("copy", rc == OK, err)
    rc, _, err = run(["paste", w("pasted.gif")])
    check("paste", rc == OK and pixels(w("pasted.gif"), "RGB") == pixels(rings, "RGB"), err)
    rc, _, err = run(["paste", w("pasted.gif")])
    check("paste onto an existing file", rc == FILE and "exists already" in err, err)

    # A file another program holds open without sharing.
    # (It holds the file until told, however slowly this machine runs, and
    # then ends by itself: a Wine process killed leaves the clipboard of the
    # next one unreliable.)
    holder = subprocess.Popen(["wine", HOLDER, w("held.gif")], stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=ENV)
    holder.stdout.readline()  # "holding"
    rc, _, err = run(["info", w("held.gif")])
    check("a file in use", rc == FILE and "held.gif: in use by another program" in err, f"rc={rc} {err!r}")
    holder.communicate(b"release\n", timeout=600)
    check("nothing left behind", not leftovers(), repr(leftovers()))

    check_many_inputs()
    check_transparent_still()
    check_long_output_names()
    check_frames_folder()
    check_huge_canvas()
    check_json_utf8()
    compare_with_peers([frames, os.path.join(SAMPLES, "rings-interlaced.gif"), w("many.gif")] + corpus_animations())
    # Last: a Wine process killed leaves the clipboard of the next one unreliable.
    check_killed_output()

    print(f"{len(failures)} failure(s)" + (f"; skipped, third-party corpus absent: {', '.join(corpus_skipped)}"
                                           if corpus_skipped else ""))
    return 1 if failures else SKIP_EXIT_CODE if corpus_skipped else 0


def bmp32(path, width, height, rgba):
    """A 32-bit BMP with a BITMAPV4HEADER and an alpha mask, rows
    bottom-up; rgba lists the pixels top-down."""
    rows = [b"".join(bytes([b, g, r, a]) for r, g, b, a in rgba[y * width:(y + 1) * width]) for y in range(height)]
    bits = b"".join(reversed(rows))
    header = struct.pack("<IiiHHIIiiII", 108, width, height, 1, 32, 3, len(bits), 2835, 2835, 0, 0)
    header += struct.pack("<IIII", 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000) + b"BGRs" + bytes(36) + bytes(12)
    with open(path, "wb") as f:
        f.write(struct.pack("<HIHHI", 0x4D42, 14 + len(header) + len(bits), 0, 0, 14 + len(header)) + header + bits)


def gif_with_comments(comments, width=1, height=1):
    """A GIF of one 1x1 image on a width x height screen, with a comment
    extension of each bytes in comments (each under 256 bytes)."""
    out = bytearray(b"GIF89a" + width.to_bytes(2, "little") + height.to_bytes(2, "little") + bytes([0x80, 0, 0]) + bytes(6))
    for c in comments:
        out += b"\x21\xfe" + bytes([len(c)]) + c + b"\x00"
    out += b"\x2c" + bytes(4) + (1).to_bytes(2, "little") * 2 + b"\x00" + bytes([2, 2, 0x4C, 0x01, 0]) + b";"
    return bytes(out)


def check_many_inputs():
    """from-bmp of more inputs than a fixed table held, on the command line
    and through @LIST files (UTF-8 with a mark and CR LF, UTF-16 as
    PowerShell writes): the same file every way."""
    os.makedirs(w("seventy"))
    names = [w("seventy", f"f{i:02}.bmp") for i in range(70)]
    for i, name in enumerate(names):
        Image.new("RGB", (1, 1), (i * 3, 255 - i * 3, i)).save(name)
    with open(w("seventy-utf8.txt"), "wb") as f:
        f.write(b"\xef\xbb\xbf" + "\r\n".join(names + [""]).encode("utf-8"))
    with open(w("seventy-utf16.txt"), "wb") as f:
        f.write(b"\xff\xfe" + "\r\n".join(names[35:]).encode("utf-16-le"))
    os.makedirs(w("elsewhere"))
    ways = {
        "on the command line": names,
        "from a UTF-8 list": ["@" + w("seventy-utf8.txt")],
        "partly from a UTF-16 list": names[:35] + ["@" + w("seventy-utf16.txt")],
        # Relative names, the output in another folder.
        "by relative names": [os.path.relpath(n, WORK) for n in names],
    }
    written = {}
    for way, inputs in ways.items():
        out = os.path.join("elsewhere", f"seventy-{len(written)}.gif")
        rc, _, err = run(["from-bmp", "--delay", "5", *inputs, out], cwd=WORK)
        out = w(out)
        written[way] = open(out, "rb").read() if rc == OK and os.path.exists(out) else None
        check(f"from-bmp of 70 BMPs {way}", written[way] is not None, err)
    first = written["on the command line"]
    good = first is not None and all(v == first for v in written.values())
    if good:
        im = Image.open(io.BytesIO(first))
        good = im.n_frames == 70
        for i in (0, 42, 69):
            im.seek(i)
            good = good and im.convert("RGB").getpixel((0, 0)) == (i * 3, 255 - i * 3, i)
    check("from-bmp of 70 BMPs: every way the same 70 frames", good)
    # wingif.dll's save, by relative names too.
    rc, _, err = run(["from-bmp", "rings.bmp", os.path.join("elsewhere", "rings.gif")], cwd=WORK)
    check("from-bmp of one BMP by relative names", rc == OK
          and pixels(w("elsewhere", "rings.gif"), "RGB") == pixels(w("rings.bmp"), "RGB"), err)


def check_transparent_still():
    """One 32-bit BMP with transparent pixels keeps them (GIF89a, no loop
    extension); an opaque one stays wingif.dll's GIF87a."""
    bmp32(w("alpha.bmp"), 3, 1, [(255, 0, 0, 255), (0, 0, 0, 0), (0, 0, 255, 200)])
    rc, _, err = run(["from-bmp", w("alpha.bmp"), w("alpha.gif")])
    good = rc == OK
    if good:
        im = Image.open(w("alpha.gif"))
        data = list(im.convert("RGBA").getdata())
        good = (open(w("alpha.gif"), "rb").read(6) == b"GIF89a" and im.info.get("loop") is None
                and data[0] == (255, 0, 0, 255) and data[1][3] == 0 and data[2] == (0, 0, 255, 255))
    check("from-bmp of one BMP with transparency keeps it", good, err)
    bmp32(w("opaque32.bmp"), 2, 1, [(255, 0, 0, 255), (0, 255, 0, 255)])
    rc, out, err = run(["from-bmp", w("opaque32.bmp"), "-"])
    check("from-bmp of one opaque 32-bit BMP: wingif.dll's GIF87a", rc == OK and out[:6] == b"GIF87a"
          and list(Image.open(io.BytesIO(out)).convert("RGB").getdata()) == [(255, 0, 0), (0, 255, 0)], err)


def check_long_output_names():
    """wingif.dll takes paths of up to 149 characters: outputs of every
    length up to that (and longer) work, whatever the temporary's name
    (longer than the output's own, a.gif, in a folder of a long name)."""
    source = os.path.join(SAMPLES, "rings.gif")
    for length in (142, 149, 200):
        folder = length - len(w("")) - len("/a.gif")
        if folder < 1:
            print(f"skip the {length}-character output: the work folder's path is too long")
            continue
        os.makedirs(w("d" * folder), exist_ok=True)
        out = w("d" * folder, "a.gif")
        rc, _, err = run(["from-bmp", w("rings.bmp"), out])
        check(f"from-bmp to a {length}-character name", rc == OK and len(out) == length
              and pixels(out, "RGB") == pixels(source, "RGB"), err)


def check_frames_folder():
    """frames makes its folder when the parent exists."""
    out = w("made-by-frames")
    rc, _, err = run(["frames", os.path.join(SAMPLES, "frames.gif"), out])
    check("frames makes its output folder", rc == OK and os.path.isdir(out)
          and sorted(os.listdir(out)) == ["delays.txt", "frame-0000.bmp", "frame-0001.bmp", "frame-0002.bmp"], err)


def check_huge_canvas():
    """A 41-byte file with a 65535x65535 screen: the BMP's size is refused
    before a canvas is allocated or drawn (a 16 GiB canvas otherwise)."""
    with open(w("huge-canvas.gif"), "wb") as f:
        f.write(gif_with_comments([], 65535, 65535))
    for args in (["to-bmp", "--composite", w("huge-canvas.gif"), w("huge.bmp")], ["frames", w("huge-canvas.gif"), w("huge")]):
        rc, _, err = run(args)
        check(f"{args[0]} of a 65535x65535 canvas is refused at once", rc == 4
              and "the 65535x65535 canvas is too large for a BMP file" in err
              and not os.path.exists(w("huge.bmp")) and not os.path.exists(w("huge")), f"rc={rc} {err!r}")


def check_json_utf8():
    """info --json decodes comments as strict UTF-8: what Python's json
    reads, each maximal bad part one U+FFFD (as Python decodes it)."""
    comments = [
        "é日本😀".encode("utf-8"),  # valid
        b"a\xc0\x8cb",              # overlong '\f'
        b"\xe0\x80\x80",             # overlong 3-byte NUL
        b"\xed\xa0\x80",             # a surrogate
        b"\xf4\x90\x80\x80",         # past U+10FFFF
        b"\xf5\x80x",                # no such lead byte
        b"cut \xe6\x97",             # cut inside a sequence
        b"\x80lone",                 # a lone continuation byte
        b"tab\tquote\"\x7f",         # escapes
    ]
    with open(w("comments.gif"), "wb") as f:
        f.write(gif_with_comments(comments))
    rc, out, err = run(["info", "--json", w("comments.gif")])
    try:
        doc = json.loads(out.decode("utf-8"))
        got = doc["comments"]
    except ValueError as e:
        got = str(e)
    expected = [c.decode("utf-8", "replace") for c in comments]
    check("info --json: comments as strict UTF-8, read by Python's json", rc == OK and got == expected,
          f"{got!r} vs {expected!r} {err}")
    rc, out, err = run(["info", w("comments.gif")])
    try:
        text = out.decode("utf-8")
    except ValueError as e:
        text = str(e)
    check("info: comments' bytes that are not UTF-8 as escapes", rc == OK and "comment 0: é日本😀\n" in text
          and "comment 1: a\\xc0\\x8cb\n" in text and "comment 3: \\xed\\xa0\\x80\n" in text, f"{text!r} {err}")


def wine_temporary_folders():
    prefix = os.environ.get("WINEPREFIX") or os.path.expanduser("~/.wine")
    return glob.glob(os.path.join(prefix, "drive_c", "users", "*", "Temp")) + \
        glob.glob(os.path.join(prefix, "drive_c", "users", "*", "AppData", "Local", "Temp"))


def wgf_files(folders):
    return {os.path.join(d, n) for d in folders if os.path.isdir(d) for n in os.listdir(d) if n.startswith("~wgf")}


def check_killed_output():
    """A killed command leaves no temporary: to-bmp --composite to a pipe
    nobody reads blocks with its temporary complete (marked for deletion),
    and is killed there."""
    with open(w("canvas512.gif"), "wb") as f:
        f.write(gif_with_comments([], 512, 512))
    folders = wine_temporary_folders() + [WORK]
    before = wgf_files(folders)
    p = subprocess.Popen(["wine", CLI, "to-bmp", "--composite", w("canvas512.gif"), "-"], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, env=ENV)
    deadline = time.monotonic() + 300
    seen = set()
    while not seen and p.poll() is None and time.monotonic() < deadline:
        seen = wgf_files(folders) - before
        time.sleep(0.05)
    p.kill()
    p.wait()
    p.stdout.close()
    deadline = time.monotonic() + 300
    while seen & wgf_files(folders) and time.monotonic() < deadline:
        time.sleep(0.1)
    check("a killed to-bmp --composite leaves no temporary", seen and not (seen & wgf_files(folders)),
          f"seen {seen}, left {seen & wgf_files(folders)}")


def corpus_animations():
    if not CORPUS or not os.path.isdir(CORPUS):
        corpus_skipped.append("info --json of the corpus files")
        return []
    found = []
    for sub in ("gif-test-suite", "giflib", "wuffs", "fuzz-seeds"):
        for root, _, names in os.walk(os.path.join(CORPUS, sub)):
            found += [os.path.join(root, n) for n in sorted(names) if n.endswith(".gif")]
    return found


def giftext_view(path):
    """Frame count, delays, disposals and transparent indices as giflib's
    giftext prints them (None when giflib cannot read the whole file)."""
    p = subprocess.run(["giftext", path], capture_output=True, text=True, errors="replace")
    if p.returncode != 0:
        return None
    frames, pending = [], {"delay": 0, "disposal": 0, "transparent": None}
    for line in p.stdout.splitlines():
        line = line.strip()
        if line.startswith("Disposal Mode:"):
            pending["disposal"] = int(line.split(":")[1])
        elif line.startswith("DelayTime:"):
            pending["delay"] = int(line.split(":")[1])
        elif line.startswith("Transparent Index:"):
            t = int(line.split(":")[1])
            pending["transparent"] = None if t < 0 else t
        elif line.startswith("Transparency on: no"):
            pending["forced_off"] = True
        elif re.match(r"Image #\d+:", line):
            if pending.pop("forced_off", False):
                pending["transparent"] = None
            frames.append(pending)
            pending = {"delay": 0, "disposal": 0, "transparent": None}
    return frames


def pillow_view(path):
    """Frame count, delays (ms) and the loop count as Pillow reads them."""
    try:
        im = Image.open(path)
        durations = []
        for i in range(getattr(im, "n_frames", 1)):
            im.seek(i)
            durations.append(im.info.get("duration", 0))
        return {"frames": len(durations), "durations": durations, "loop": im.info.get("loop")}
    except Exception:
        return None


def compare_with_peers(paths):
    compared = 0
    for path in paths:
        rc, out, err = run(["info", "--json", path])
        if rc != OK:
            # A file wingifx cannot open: one line naming it, exit code 1.
            lines = [l for l in err.splitlines() if l]
            if rc != FILE or len(lines) != 1 or os.path.basename(path) not in lines[0]:
                check(f"info --json of an unreadable file: {path}", False, f"rc={rc} {err!r}")
            continue
        try:
            doc = json.loads(out.decode("utf-8"))
        except ValueError as e:
            check(f"info --json parses: {path}", False, str(e))
            continue
        name = os.path.relpath(path, CORPUS) if CORPUS and path.startswith(CORPUS) else os.path.basename(path)
        complete = doc["end"]["status"] == "trailer" and not doc["end"]["lastImageCut"]
        images = doc["images"]
        gt = giftext_view(path) if complete else None
        if gt is not None and len(gt) == doc["imageCount"]:
            mine = [{"delay": f["delayCs"], "disposal": f["disposal"], "transparent": f["transparentIndex"]} for f in images]
            check(f"info --json = giftext (delays, disposal, transparency): {name}", mine == gt,
                  f"first difference {next(((a, b) for a, b in zip(mine, gt) if a != b), None)}")
            compared += 1
        elif gt is not None:
            check(f"info --json image count = giftext: {name}", False, f"{doc['imageCount']} vs {len(gt)}")
        pv = pillow_view(path) if complete else None
        if pv is not None and doc["imageCount"] > 0:
            mine = {"frames": doc["imageCount"], "durations": [f["delayCs"] * 10 for f in images], "loop": doc["loopCount"]}
            if pv["loop"] is None and mine["loop"] is not None:
                # Pillow 9 reads NETSCAPE2.0 only, and only before the
                # first image; Chromium's table checks the others.
                pv["loop"] = mine["loop"]
            check(f"info --json = Pillow (frames, delays, loop): {name}", mine == pv, f"{mine} vs {pv}"[:400])
    check("info --json compared with giflib on files", compared >= 2, f"{compared} compared")


def small_disk_main():
    """Commands that fill a 64 KiB disk fail with its cause and leave
    nothing on it: no output, no temporary, no frame, no folder they made;
    so frames run again needs no --force."""
    disk = os.environ.get("WINGIF_SMALL_DISK", "")
    if not disk.startswith("Z:"):
        print("skip: no small disk")
        return SKIP_EXIT_CODE
    unix = disk[2:].replace("\\", "/")
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    # Six 64x64 frames, 16 KiB each as BMPs: the fourth finds the disk full.
    six = [Image.new("RGB", (64, 64), (40 * i, 0, 255 - 40 * i)) for i in range(6)]
    six[0].save(w("six.gif"), save_all=True, append_images=six[1:])
    six[0].save(w("one.gif"))
    Image.new("RGB", (200, 200), (9, 9, 9)).save(w("wide.gif"))
    for i in range(2):
        Image.frombytes("RGB", (300, 300), os.urandom(300 * 300 * 3)).save(w(f"noise{i}.bmp"))
    cases = [
        ("frames into a folder it makes", ["frames", w("six.gif"), disk + "\\made"], ("the disk is full",)),
        ("frames into the disk's folder", ["frames", w("six.gif"), disk], ("the disk is full",)),
        ("to-bmp --composite", ["to-bmp", "--composite", w("wide.gif"), disk + "\\wide.bmp"], ("the disk is full",)),
        # wingif.dll's save reports the system's error when it leaves one.
        ("from-bmp of one BMP", ["from-bmp", w("noise0.bmp"), disk + "\\noise.gif"],
         ("the disk is full", "could not be written")),
        ("from-bmp of two BMPs", ["from-bmp", w("noise0.bmp"), w("noise1.bmp"), disk + "\\noise.gif"],
         ("the disk is full",)),
    ]
    for name, args, causes in cases:
        rc, _, err = run(args)
        left = os.listdir(unix)
        check(f"{name} on a full disk fails and leaves nothing", rc == FILE and any(c in err for c in causes)
              and not left, f"rc={rc} {err!r} left {left}")
    rc, _, err = run(["frames", w("one.gif"), disk])
    check("frames again, without --force", rc == OK and sorted(os.listdir(unix)) == ["delays.txt", "frame-0000.bmp"], err)
    print(f"{len(failures)} failure(s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(small_disk_main() if SMALL_DISK else main())
