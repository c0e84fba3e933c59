#!/usr/bin/env python3
"""Runs each wingif-cli command under Wine on the project's samples and
checks its output, exit code and the file it writes; bad arguments and bad
files must give one line on stderr and a non-zero exit.

usage: cli_test.py WINGIF_CLI_EXE SAMPLES_DIR WORK_DIR [CORPUS_DIR]
"""
import os
import shutil
import subprocess
import sys

from PIL import Image

CLI, SAMPLES, WORK = sys.argv[1], sys.argv[2], sys.argv[3]
# WINGIF_SHARED_DIR in the environment overrides the corpus folder given.
CORPUS = (os.path.join(os.environ["WINGIF_SHARED_DIR"], "corpus") if os.environ.get("WINGIF_SHARED_DIR")
          else sys.argv[4] if len(sys.argv) > 4 else "")
SKIP_EXIT_CODE = 77  # CTest's SKIP_RETURN_CODE: the corpus case did not run
failures = []


def run(*args):
    env = dict(os.environ, WINEDEBUG="-all")
    p = subprocess.run(["wine", CLI, *args], capture_output=True, text=True, env=env, timeout=120)
    return p.returncode, p.stdout.replace("\r", ""), p.stderr.replace("\r", "")


def check(name, condition, detail=""):
    if not condition:
        failures.append(f"{name}: {detail}")
        print(f"FAIL {name}: {detail}")
    else:
        print(f"ok   {name}")


def expect_error(name, args, code, text=None):
    rc, out, err = run(*args)
    lines = [l for l in err.splitlines() if l.strip()]
    check(name, rc == code and len(lines) == 1 and (text is None or text in lines[0]),
          f"rc={rc} stderr={err!r}")


def same_pixels(a, b):
    return list(Image.open(a).convert("RGB").getdata()) == list(Image.open(b).convert("RGB").getdata())


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    rings = os.path.join(SAMPLES, "rings.gif")
    frames = os.path.join(SAMPLES, "frames.gif")
    w = lambda name: os.path.join(WORK, name)

    rc, out, _ = run("version")
    check("version", rc == 0 and out.strip() == "wingif Version 12.57", repr(out))
    rc, out, _ = run("--help")
    check("help", rc == 0 and "to-bmp FILE [INDEX] OUT" in out, repr(out))

    rc, out, _ = run("info", frames)
    rows = [l for l in out.splitlines() if l.strip()[:1].isdigit()]
    check("info", rc == 0 and "logical screen: 64 x 48" in out and "images: 3" in out and len(rows) == 3
          and "48x36" in rows[1] and "8,6" in rows[1], repr(out))

    rc, _, _ = run("to-bmp", rings, w("rings.bmp"))
    check("to-bmp", rc == 0 and same_pixels(w("rings.bmp"), rings), f"rc={rc}")
    rc, _, _ = run("to-bmp", frames, "2", w("frame2.bmp"))
    check("to-bmp index", rc == 0 and Image.open(w("frame2.bmp")).size == (64, 48), f"rc={rc}")

    rc, _, _ = run("from-bmp", w("rings.bmp"), w("again.gif"))
    check("from-bmp", rc == 0 and same_pixels(w("again.gif"), rings), f"rc={rc}")
    hat = os.path.join(CORPUS, "truecolour", "hat.bmp") if CORPUS else ""
    corpus_skipped = not (hat and os.path.exists(hat))
    if corpus_skipped:
        print("skipped, third-party corpus absent: from-bmp true colour")
    else:
        rc, _, _ = run("from-bmp", hat, w("hat.gif"))
        check("from-bmp true colour", rc == 0 and Image.open(w("hat.gif")).size == (90, 112), f"rc={rc}")

    rc, _, err = run("copy", rings)
    check("copy", rc == 0, err)
    rc, _, err = run("paste", w("pasted.gif"))
    check("paste", rc == 0 and same_pixels(w("pasted.gif"), rings), err)

    # Bad usage: exit 2, one line.
    expect_error("no command", [], 2)
    expect_error("unknown command", ["frobnicate"], 2, "unknown command")
    expect_error("info without file", ["info"], 2)
    expect_error("bad index", ["to-bmp", rings, "abc", w("x.bmp")], 2, "INDEX")
    expect_error("too many arguments", ["from-bmp", "a", "b", "c"], 2)
    # Bad files: the library's message, exit 1; the tool's own files: exit 3.
    expect_error("missing file", ["info", w("missing.gif")], 1, "Unexpected end of file in reading data.")
    expect_error("not a GIF", ["info", os.path.join(SAMPLES, "..", "README.md")], 1, "File has not a valid GIF format.")
    expect_error("index out of range", ["to-bmp", rings, "5", w("y.bmp")], 1, "Image data index is out of range.")
    expect_error("existing output bmp", ["to-bmp", rings, w("rings.bmp")], 3)
    expect_error("existing output gif", ["from-bmp", w("rings.bmp"), w("again.gif")], 1,
                 "Unexpected end of file in reading data.")
    expect_error("not a BMP", ["from-bmp", rings, w("z.gif")], 3)
    check("nothing written on failure", not os.path.exists(w("x.bmp")) and not os.path.exists(w("y.bmp"))
          and not os.path.exists(w("z.gif")))

    print(f"{len(failures)} failure(s)")
    return 1 if failures else SKIP_EXIT_CODE if corpus_skipped else 0


if __name__ == "__main__":
    sys.exit(main())
