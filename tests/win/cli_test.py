#!/usr/bin/env python3
"""Runs wingif-cli under Wine: every command on the samples and on corpus
files, bad arguments, missing, existing and read-only outputs, non-ASCII
names and standard input/output, checking stdout, stderr and the exit code
of each case of one table. `info --json` is compared with Pillow's and
giflib's (giftext's) view of the same files.

usage: cli_test.py WINGIF_CLI_EXE FILE_HOLDER_EXE SAMPLES_DIR WORK_DIR [CORPUS_DIR]
"""
import io
import json
import os
import re
import shlex
import shutil
import stat
import subprocess
import sys
import time

from PIL import Image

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


def run(args, stdin=b""):
    p = subprocess.run(["wine", CLI, *args], input=stdin, capture_output=True, env=ENV, timeout=600)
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
        ("frames into a missing folder", ["frames", frames, w("nofolder")], FILE, None, "nofolder: folder does not exist"),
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
    names = sorted(os.listdir(w("frames-out")))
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

    compare_with_peers([frames, os.path.join(SAMPLES, "rings-interlaced.gif"), w("many.gif")] + corpus_animations())

    print(f"{len(failures)} failure(s)" + (f"; skipped, third-party corpus absent: {', '.join(corpus_skipped)}"
                                           if corpus_skipped else ""))
    return 1 if failures else SKIP_EXIT_CODE if corpus_skipped else 0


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


if __name__ == "__main__":
    sys.exit(main())
