#!/usr/bin/env python3
"""wingif-cli's pictures through Windows' own codecs (WIC) under Wine:
to-png and frames --png read back by Pillow equal the composited frames
(to-bmp --composite and frames' BMPs); from-images of those PNGs is the
file from-bmp makes of the same pixels, byte for byte, with the delays
frames wrote; JPEG inputs decode as Pillow decodes them (within 2 a
channel); bad delay lists are refused.

usage: cli_pictures_test.py WINGIF_CLI_EXE SAMPLES_DIR WORK_DIR [CORPUS_DIR]
"""
import glob
import os
import shutil
import subprocess
import sys

from PIL import Image, ImageSequence

from cli_checks import CLI, CORPUS, ENV, FILE, OK, SAMPLES, USAGE, WORK, check, failures, w


def run(*args):
    p = subprocess.run(["wine", CLI, *args], capture_output=True, env=ENV, timeout=600)
    return p.returncode, p.stderr.decode("utf-8", "replace")


def rgba(path):
    with Image.open(path) as im:
        return im.size, im.convert("RGBA").tobytes()


def durations(path):
    with Image.open(path) as im:
        return [frame.info.get("duration") for frame in ImageSequence.Iterator(im)]


def round_trip(path, name):
    png, bmp = w(name + "-png"), w(name + "-bmp")
    rc, err = run("frames", "--png", path, png)
    check(f"{name}: frames --png", rc == OK, err)
    rc, err = run("frames", path, bmp)
    check(f"{name}: frames", rc == OK, err)
    pngs, bmps = sorted(glob.glob(os.path.join(png, "*.png"))), sorted(glob.glob(os.path.join(bmp, "*.bmp")))
    check(f"{name}: frames --png equal the composited BMPs (Pillow)",
          len(pngs) == len(bmps) > 0 and all(rgba(a) == rgba(b) for a, b in zip(pngs, bmps)))
    last = len(pngs) - 1
    rc, err = run("to-png", path, str(last), w(name + "-last.png"))
    run("to-bmp", "--composite", path, str(last), w(name + "-last.bmp"))
    check(f"{name}: to-png equals to-bmp --composite (Pillow)",
          rc == OK and rgba(w(name + "-last.png")) == rgba(w(name + "-last.bmp")), err)
    delays = os.path.join(png, "delays.txt")
    rc, err = run("from-images", "--delays", delays, *pngs, w(name + "-png.gif"))
    run("from-bmp", *bmps, w(name + "-bmp.gif"))
    with open(delays) as f:
        listed = [int(line) for line in f]
    check(f"{name}: from-images keeps the delays of frames",
          rc == OK and durations(w(name + "-png.gif")) == [10 * d for d in listed], err)
    # --delay takes a still through the animation writer too, as from-images does.
    run("from-bmp", "--force", "--delay", "10", *bmps, w(name + "-bmp.gif"))
    rc, err = run("from-images", "--delay", "10", *pngs, w(name + "-png10.gif"))
    same = rc == OK and open(w(name + "-png10.gif"), "rb").read() == open(w(name + "-bmp.gif"), "rb").read()
    check(f"{name}: from-images of the PNGs is from-bmp of the BMPs, byte for byte", same, err)


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    round_trip(os.path.join(SAMPLES, "frames.gif"), "frames")
    round_trip(os.path.join(SAMPLES, "rings.gif"), "rings")
    if CORPUS and os.path.isdir(CORPUS):
        for name in ("muybridge.gif", "animated-red-blue.gif"):
            path = os.path.join(CORPUS, "wuffs", name)
            if os.path.exists(path):
                round_trip(path, name[:-4])

    # JPEG (and a PNG without alpha) decoded by Windows as Pillow decodes
    # them: 16 x 12 pixels, fewer colours than a frame is quantised past.
    picture = Image.new("RGB", (16, 12))
    picture.putdata([(x * 16, y * 20, (x * y * 3) % 256) for y in range(12) for x in range(16)])
    picture.save(w("picture.jpg"), quality=95, subsampling=0)  # decoders upsample chroma each their own way
    picture.save(w("picture.png"))
    rc, err = run("from-images", w("picture.jpg"), w("picture.png"), w("pictures.gif"))
    check("from-images takes JPEG and PNG", rc == OK, err)
    if rc == OK:
        with Image.open(w("pictures.gif")) as im:
            frames = [frame.convert("RGB").tobytes() for frame in ImageSequence.Iterator(im)]
        jpeg = Image.open(w("picture.jpg")).convert("RGB").tobytes()
        check("the JPEG frame is Pillow's decoding within 2 a channel",
              len(frames) == 2 and max(abs(a - b) for a, b in zip(frames[0], jpeg)) <= 2)
        check("the PNG frame is exact", len(frames) == 2 and frames[1] == picture.tobytes())

    with open(w("bad-delays.txt"), "w") as f:
        f.write("10\nten\n")
    rc, err = run("from-images", "--delays", w("bad-delays.txt"), w("picture.png"), w("picture.png"), w("x.gif"))
    check("a delay list with a word is refused", rc == USAGE and "a delay is a number" in err, err)
    with open(w("short-delays.txt"), "w") as f:
        f.write("10\n")
    rc, err = run("from-images", "--delays", w("short-delays.txt"), w("picture.png"), w("picture.png"), w("x.gif"))
    check("a delay list shorter than the pictures is refused", rc == USAGE and "1 delays for 2" in err, err)
    with open(w("text.png"), "w") as f:
        f.write("not a picture")
    rc, err = run("from-images", w("text.png"), w("x.gif"))
    check("a file that is no picture is refused", rc == FILE and "not a picture" in err, err)
    rc, err = run("to-png", os.path.join(SAMPLES, "frames.gif"), "0", w("x.bmp"))
    check("to-png refuses a BMP name", rc == USAGE, err)
    check("nothing is left under a refused name", not os.path.exists(w("x.gif")))
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
