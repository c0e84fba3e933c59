#!/usr/bin/python3
"""Reads back what the animation writer wrote (anim_write_sizes --keep DIR)
with other decoders and checks that each shows exactly the frames the
library's reader shows (which anim_write_sizes checked against the frames
the writer was given), with their delays and loop count: Pillow always, and
headless Chromium (WebCodecs ImageDecoder, through the oracle's
chromium_frames.py show --expect) when it and the oracle are there.

Usage: wingifx_writer_readback.py DIR [--oracle PATH/chromium_frames.py]
Exit 0 when every file matched, 1 otherwise, 77 when DIR holds nothing."""
import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
from pathlib import Path

from PIL import Image

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "oracle"))
from frame_digest import bgra_from_rgba  # noqa: E402  (the oracle's one conversion)

SKIP = 77

# Where a decoder shows a written file differently from browsers, and why.
# Where a decoder shows a written file differently from browsers, and why
# (none known).
PILLOW_DIFFERS = {}


def load(stem):
    """The frames, delays and loop count the writer was given."""
    lines = Path(str(stem) + ".txt").read_text().split("\n")
    width, height, count, loop = (int(v) for v in lines[0].split())   # loop: repetitions (-1: for ever)
    delays = [int(v) for v in lines[1].split()]
    data = Path(str(stem) + ".bgra").read_bytes()
    size = width * height * 4
    frames = [data[i * size:(i + 1) * size] for i in range(count)]
    return width, height, frames, delays, loop


def bgra_of(image):
    return bgra_from_rgba(image.convert("RGBA").tobytes())


def check_pillow(gif, width, height, frames, delays, loop):
    im = Image.open(gif)
    if im.size != (width, height):
        return f"size {im.size}"
    if getattr(im, "n_frames", 1) != len(frames):
        return f"{im.n_frames} frames, not {len(frames)}"
    # Pillow gives the loop extension's count (0: for ever), absent without one.
    want = None if loop == 0 else 0 if loop < 0 else loop
    if im.info.get("loop") != want:
        return f"loop {im.info.get('loop')} , not {want}"
    for i, want in enumerate(frames):
        im.seek(i)
        if im.info.get("duration", 0) != delays[i] * 10:
            return f"frame {i}: duration {im.info.get('duration')} ms, not {delays[i] * 10}"
        got = bgra_of(im)
        if got != want:
            at = next(p for p in range(0, len(got), 4) if got[p:p + 4] != want[p:p + 4]) // 4
            return f"frame {i}: pixel {at % width},{at // width} is {got[at*4:at*4+4].hex()}, not {want[at*4:at*4+4].hex()}"
    return None


def expected_rows(name, width, height, frames, delays, loop):
    # repetitionCount as Chromium reports it: the extension's 0 is
    # Infinity, no extension 0.
    shown_loop = "inf" if loop < 0 else str(loop)
    for i, f in enumerate(frames):
        digest = hashlib.sha256(f).hexdigest()[:32]
        yield "\t".join((name, str(i), str(width), str(height), str(delays[i] * 10000), shown_loop, "1", digest, "-"))


def main():
    p = argparse.ArgumentParser()
    p.add_argument("dir")
    p.add_argument("--oracle", default=str(Path(__file__).resolve().parents[1] / "oracle" / "chromium_frames.py"))
    args = p.parse_args()
    stems = sorted(g.with_suffix("") for g in Path(args.dir).rglob("*.gif") if g.with_suffix(".txt").exists())
    if not stems:
        print("nothing to read back in " + args.dir)
        return SKIP
    passed = failed = 0
    rows = []
    for stem in stems:
        width, height, frames, delays, loop = load(stem)
        problem = check_pillow(str(stem) + ".gif", width, height, frames, delays, loop)
        name = str(stem.relative_to(args.dir)) + ".gif"
        if problem and name in PILLOW_DIFFERS:
            print(f"Pillow {name}: {problem} (known: {PILLOW_DIFFERS[name]})")
            passed += 1
        elif problem:
            print(f"Pillow {name}: {problem}")
            failed += 1
        else:
            passed += 1
        rows.extend(expected_rows(str(stem) + ".gif", width, height, frames, delays, loop))
    print(f"Pillow: {passed} files read back the same, {failed} not")

    chromium_failed = 0
    if os.path.exists(args.oracle) and any(os.path.exists(c) for c in ("/usr/bin/chromium", "/usr/bin/chromium-browser")):
        with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False) as want:
            want.write("\n".join(rows) + "\n")
        run = subprocess.run([sys.executable, args.oracle, "show", "--expect", want.name] + [str(s) + ".gif" for s in stems],
                             capture_output=True, text=True)
        os.unlink(want.name)
        mismatched = {line.split(" ")[-9] for line in run.stderr.splitlines() if "Chromium" in line}
        for line in run.stderr.splitlines()[:20]:
            print("Chromium: " + line)
        chromium_failed = len(mismatched) if run.returncode else 0
        if run.returncode and not mismatched:
            chromium_failed = len(stems)
            print(run.stderr[-2000:])
        print(f"Chromium: {len(stems) - chromium_failed} files shown the same, {chromium_failed} not")
    else:
        print("Chromium or the oracle (" + args.oracle + ") is absent: Chromium not asked")
    total_failed = failed + chromium_failed
    asked = os.path.exists(args.oracle)
    print(f"{passed + (len(stems) - chromium_failed if asked else 0)} passed, {total_failed} failed")
    return 1 if total_failed else 0


if __name__ == "__main__":
    sys.exit(main())
