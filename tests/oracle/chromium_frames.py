#!/usr/bin/python3
"""Chromium as the reference for how a browser shows an animated GIF.

Headless Chromium decodes each GIF with WebCodecs' ImageDecoder (the
browser's own GIF decoder, composited frames) and reports per frame the size,
the duration, whether the frame is complete and a digest of its pixels (see
chromium_frames.js for the digest). Commands:

  regen  [--corpus DIR] [--golden TSV]   write the golden table of the corpus
  check  [--corpus DIR] [--golden TSV]   rerun Chromium and compare with it
  show   [--pixels DIR] [--expect TSV] FILE...
                                         print the table for any GIF files
                                         (--pixels: also write each frame as
                                         raw BGRA to DIR/NAME.FRAME.bgra;
                                         --expect: compare frame, size,
                                         duration, loop and digest with a
                                         table in this format, e.g. made from
                                         the frames a writer was given, and
                                         fail on any difference)
  selftest                               decode a fixture of known colours

regen and check start with the self-test. Exit status 77 means Chromium or
the corpus is absent (CTest reports the test as skipped).
"""
import argparse
import base64
import html
import json
import os
import shutil
import subprocess
import sys
import tempfile
from dataclasses import dataclass, field
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import gif_walk  # noqa: E402
from tiny_gif import TinyFrame, tiny_gif  # noqa: E402

SKIP = 77
PAGE_DATA_LIMIT = 3 << 20  # bytes of GIF data per page, before base64
GOLDEN_PIXEL_LIMIT = 1024  # frames this small keep their pixels in the table
ALL_PIXELS = 1 << 40       # a pixel limit no frame reaches
CORPUS_FOLDERS = ("wuffs", "giflib", "gif-test-suite")
DEFAULT_GOLDEN = HERE / "chromium_frames.tsv"
COLUMNS = ("file", "frame", "width", "height", "duration_us", "loop", "complete", "digest", "pixels")
DIGEST_NOTE = ("digest: first 16 bytes of SHA-256 over the frame as straight-alpha B,G,R,A bytes, "
               "rows top down, B,G,R zeroed where A = 0")


@dataclass
class FrameResult:
    width: int
    height: int
    duration_us: int
    complete: bool
    digest: str
    pixels: bytes | None = None


@dataclass
class FileResult:
    frame_count: int = 0
    loop: str = "-"          # repetitionCount: "inf", a number, or "-" when unknown
    error: str | None = None
    frames: list = field(default_factory=list)
    mismatched_frames: list = field(default_factory=list)


class Unavailable(Exception):
    pass


def chromium_binary():
    path = shutil.which("chromium") or shutil.which("chromium-browser")
    if not path:
        raise Unavailable("chromium is not installed")
    return path


def chromium_version():
    out = subprocess.run([chromium_binary(), "--version"], capture_output=True, text=True).stdout
    return out.strip()


def _run_page(jobs, profile_root):
    """Decodes one batch of (name, data, pixel_limit) in one Chromium run."""
    with tempfile.TemporaryDirectory(dir=profile_root) as work:
        work = Path(work)
        payload = [{"name": n, "data": base64.b64encode(d).decode(), "pixelLimit": p} for n, d, p in jobs]
        (work / "jobs.js").write_text("window.GIF_JOBS = " + json.dumps(payload) + ";\n")
        (work / "page.html").write_text(
            "<!doctype html><meta charset=utf-8><pre id=out>incomplete</pre>"
            "<script src=jobs.js></script>"
            f"<script src='{(HERE / 'chromium_frames.js').as_uri()}'></script>\n")
        budget_ms = 600_000
        command = [chromium_binary(), "--headless", "--disable-gpu", "--disable-background-networking",
                   "--disable-component-update", "--disable-sync", "--no-first-run",
                   f"--user-data-dir={work / 'profile'}",
                   f"--virtual-time-budget={budget_ms}", "--dump-dom", (work / "page.html").as_uri()]
        if os.geteuid() == 0:
            command.insert(2, "--no-sandbox")  # Chromium refuses to sandbox as root
        run = subprocess.run(command, capture_output=True, text=True, timeout=600)
    dom = run.stdout
    start, end = dom.find('<pre id="out">'), dom.find("</pre>")
    if start < 0 or end < 0:
        raise RuntimeError(f"chromium printed no page (exit {run.returncode}): {run.stderr[-2000:]}")
    text = html.unescape(dom[start + len('<pre id="out">'):end])
    if not text.endswith("done\n"):
        raise RuntimeError("the page did not finish its decodes within the time budget")
    return text


def _parse(text, results):
    for line in text.splitlines():
        cells = line.split("\t")
        if line == "done" or not line:
            continue
        entry = results[cells[0]]
        if cells[1] == "file":
            entry.frame_count = int(cells[2])
            entry.loop = {"Infinity": "inf"}.get(cells[3], cells[3])
            entry.error = None if cells[4] == "-" else cells[4]
        elif cells[2] == "mismatch":
            entry.mismatched_frames.append(int(cells[1]))
        else:
            pixels = None if cells[7] == "-" else base64.b64decode(cells[7])
            entry.frames.append(FrameResult(int(cells[2]), int(cells[3]), int(cells[4]),
                                            cells[5] == "1", cells[6], pixels))


def decode_with_chromium(jobs):
    """jobs: list of (name, bytes, pixel_limit): frames of at most pixel_limit
    pixels come back with their pixels. Returns {name: FileResult}."""
    results = {name: FileResult() for name, _, _ in jobs}
    batches, batch, size = [], [], 0
    for job in jobs:
        if batch and size + len(job[1]) > PAGE_DATA_LIMIT:
            batches.append(batch)
            batch, size = [], 0
        batch.append(job)
        size += len(job[1])
    if batch:
        batches.append(batch)
    with tempfile.TemporaryDirectory(prefix="chromium-frames-") as profile_root:
        for b in batches:
            _parse(_run_page(b, profile_root), results)
    return results


# --- the corpus and the golden table ---------------------------------------

def corpus_dir(arg):
    """arg, else $WINGIF_SHARED_DIR/corpus, else ../shared/corpus beside the checkout."""
    shared = Path(os.environ.get("WINGIF_SHARED_DIR") or HERE.parents[1] / ".." / "shared")
    corpus = Path(arg) if arg else shared / "corpus"
    if not all((corpus / f).is_dir() for f in CORPUS_FOLDERS):
        raise Unavailable(f"corpus not found at {corpus}")
    return corpus.resolve()


# A table entry "NAME#cut=N" stands for the first N bytes of the corpus file
# NAME: how the browser shows an animation whose download stopped there.
CUT_MARK = "#cut="


def animated_or_transparent(corpus):
    """Files of the corpus with more than one image or a transparent index,
    and each animation cut at half its length."""
    picked = []
    for folder in CORPUS_FOLDERS:
        for path in sorted((corpus / folder).rglob("*.gif")):
            w = gif_walk.walk_file(path)
            name = path.relative_to(corpus).as_posix()
            if w.animated or w.transparent:
                picked.append(name)
            if w.animated:
                picked.append(f"{name}{CUT_MARK}{path.stat().st_size // 2}")
    return picked


def corpus_bytes(corpus, entry):
    name, _, cut = entry.partition(CUT_MARK)
    data = (corpus / name).read_bytes()
    return data[:int(cut)] if cut else data


def table_rows(results):
    for name, r in results.items():
        if r.error:
            yield (name, "-", "-", "-", "-", "-", "-", "error:" + r.error, "-")
            continue
        if not r.frames:
            yield (name, "-", "-", "-", "-", r.loop, "-", "no-frames", "-")
        for i, f in enumerate(r.frames):
            yield (name, str(i), str(f.width), str(f.height), str(f.duration_us), r.loop,
                   "1" if f.complete else "0", f.digest,
                   base64.b64encode(f.pixels).decode() if f.pixels is not None else "-")


def write_table(results, out, header):
    for line in header:
        out.write("# " + line + "\n")
    out.write("\t".join(COLUMNS) + "\n")
    for row in table_rows(results):
        out.write("\t".join(row) + "\n")


def read_table(path):
    rows = []
    with open(path) as f:
        for line in f:
            if line.startswith("#") or line.startswith("file\t") or not line.strip():
                continue
            rows.append(tuple(line.rstrip("\n").split("\t")))
    return rows


def decode_corpus(corpus):
    names = animated_or_transparent(corpus)
    results = decode_with_chromium([(n, corpus_bytes(corpus, n), GOLDEN_PIXEL_LIMIT) for n in names])
    bad = [f"{n} frame {i}" for n, r in results.items() for i in r.mismatched_frames]
    if bad:
        raise RuntimeError("canvas and VideoFrame pixels differ (colour management?): " + ", ".join(bad))
    return results


# --- the self-test: known colours, transparency, disposal ------------------

def _fixture():
    """16x16, 256 distinct colours, a transparent pixel in the first frame,
    a transparent overlay, a cleared rectangle and a local table."""
    table = [(i, (i * 7 + 3) & 255, (i * 29 + 101) & 255) for i in range(256)]
    frames = [
        TinyFrame(0, 0, 16, 16, bytes(range(256)), disposal=1, delay_cs=7, transparent_index=255),
        TinyFrame(4, 4, 8, 8, bytes((x + y) % 5 for y in range(8) for x in range(8)),
                  disposal=2, delay_cs=0, transparent_index=0),
        TinyFrame(0, 0, 4, 4, bytes((x ^ y) & 1 for y in range(4) for x in range(4)),
                  transparent_index=1, delay_cs=250, local_table=[(1, 2, 3), (250, 251, 252)]),
    ]
    return tiny_gif(16, 16, table, frames, loop_count=3), table, frames


def _expected_frames(width, height, table, frames):
    """The browser's compositing, written out for this fixture alone."""
    canvas = bytearray(width * height * 4)
    shown = []
    for f in frames:
        palette = f.local_table or table
        before = bytes(canvas)
        for y in range(f.height):
            for x in range(f.width):
                index = f.indices[y * f.width + x]
                if index == f.transparent_index:
                    continue
                r, g, b = palette[index]
                o = ((f.top + y) * width + f.left + x) * 4
                canvas[o:o + 4] = bytes((b, g, r, 255))
        shown.append(bytes(canvas))
        if f.disposal == 2:
            for y in range(f.top, f.top + f.height):
                o = (y * width + f.left) * 4
                canvas[o:o + f.width * 4] = bytes(f.width * 4)
        elif f.disposal == 3:
            canvas = bytearray(before)
    return shown


def selftest():
    data, table, frames = _fixture()
    result = decode_with_chromium([("fixture", data, ALL_PIXELS)])["fixture"]
    problems = []
    if result.error or result.frame_count != 3 or result.loop != "3":
        problems.append(f"file: error={result.error} frames={result.frame_count} loop={result.loop}")
    for i, (got, want) in enumerate(zip(result.frames, _expected_frames(16, 16, table, frames))):
        if (got.width, got.height) != (16, 16) or got.pixels != want:
            diff = sum(1 for k in range(0, len(want), 4) if got.pixels[k:k + 4] != want[k:k + 4])
            problems.append(f"frame {i}: {got.width}x{got.height}, {diff} pixels differ")
    durations = [f.duration_us for f in result.frames]
    if durations != [70000, 0, 2500000]:
        problems.append(f"durations {durations}")
    if result.mismatched_frames:
        problems.append(f"canvas and VideoFrame differ on frames {result.mismatched_frames}")
    return problems


# --- commands ---------------------------------------------------------------

def command_regen(args):
    corpus = corpus_dir(args.corpus)
    problems = selftest()
    if problems:
        print("self-test failed, table not written:\n  " + "\n  ".join(problems), file=sys.stderr)
        return 1
    results = decode_corpus(corpus)
    header = ["Frames of the animated or transparent GIFs of ../shared/corpus (wuffs/, giflib/, gif-test-suite/:",
              "files with more than one image or a transparent index) as Chromium's ImageDecoder composites them;",
              f"NAME{CUT_MARK}N: the first N bytes of NAME (each animation cut at half its length).",
              "Regenerate: /usr/bin/python3 tests/oracle/chromium_frames.py regen",
              chromium_version(), DIGEST_NOTE,
              "duration_us: VideoFrame.duration; loop: repetitionCount (inf = forever, 0 = play once);",
              "complete: 0 when the decoder had only part of the frame's data; frame '-': no frames or an error;",
              "digest 'error:NAME': decoding that frame failed (size and duration are then 0);",
              f"pixels: the digested bytes in base64, for frames of at most {GOLDEN_PIXEL_LIMIT} pixels."]
    with open(args.golden, "w") as out:
        write_table(results, out, header)
    print(f"wrote {args.golden}: {len(results)} files, {sum(len(r.frames) for r in results.values())} frames")
    return 0


def command_check(args):
    corpus = corpus_dir(args.corpus)
    problems = selftest()
    got = list(table_rows(decode_corpus(corpus)))
    want = read_table(args.golden)
    for row in sorted(set(want) - set(got)):
        problems.append("golden only:   " + " ".join(row))
    for row in sorted(set(got) - set(want)):
        problems.append("chromium only: " + " ".join(row))
    for p in problems:
        print(p)
    print(f"{len(got)} rows from Chromium, {len(want)} in {args.golden}: "
          + ("same" if not problems else f"{len(problems)} problems"))
    return 1 if problems else 0


# The columns a round trip compares: frame, width, height, duration_us, loop, digest.
ROUND_TRIP_COLUMNS = (1, 2, 3, 4, 5, 7)


def command_show(args):
    jobs = [(p, Path(p).read_bytes(), ALL_PIXELS if args.pixels else 0) for p in args.files]
    results = decode_with_chromium(jobs)
    write_table(results, sys.stdout, [chromium_version(), DIGEST_NOTE])
    if args.expect:
        pick = lambda rows: [tuple(r[c] for c in ROUND_TRIP_COLUMNS) for r in rows]
        got, want = pick(table_rows(results)), pick(read_table(args.expect))
        for row in want:
            if row not in got:
                print("expected, not shown by Chromium: " + " ".join(row), file=sys.stderr)
        for row in got:
            if row not in want:
                print("shown by Chromium, not expected: " + " ".join(row), file=sys.stderr)
        if got != want:
            return 1
    if args.pixels:
        os.makedirs(args.pixels, exist_ok=True)
        for name, r in results.items():
            for i, f in enumerate(r.frames):
                (Path(args.pixels) / f"{Path(name).name}.{i}.bgra").write_bytes(f.pixels)
    return 1 if any(r.error for r in results.values()) else 0


def command_selftest(args):
    problems = selftest()
    for p in problems:
        print(p)
    print("self-test " + ("passed" if not problems else "failed"))
    return 1 if problems else 0


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="command", required=True)
    for name in ("regen", "check"):
        p = sub.add_parser(name)
        p.add_argument("--corpus")
        p.add_argument("--golden", default=str(DEFAULT_GOLDEN))
    p = sub.add_parser("show")
    p.add_argument("--pixels")
    p.add_argument("--expect")
    p.add_argument("files", nargs="+")
    sub.add_parser("selftest")
    args = parser.parse_args()
    try:
        return {"regen": command_regen, "check": command_check, "show": command_show,
                "selftest": command_selftest}[args.command](args)
    except Unavailable as e:
        print(f"skipped: {e}")
        return SKIP


if __name__ == "__main__":
    sys.exit(main())
