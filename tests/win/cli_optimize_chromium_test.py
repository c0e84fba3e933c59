#!/usr/bin/env python3
"""optimize on every undamaged animation of the corpus under Wine: each
output is no larger than its file and shows the same frames, with the same
durations and loop count, as headless Chromium's ImageDecoder shows the
file (the oracle's chromium_frames.py show); the bytes in all are printed
beside gifsicle -O3's when gifsicle is there.

usage: cli_optimize_chromium_test.py WINGIF_CLI_EXE WORK_DIR CORPUS_DIR
Exit 77 when Chromium or the corpus is absent."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

ORACLE = Path(__file__).resolve().parents[1] / "oracle"
sys.path.insert(0, str(ORACLE))
import gif_walk  # noqa: E402

CLI, WORK, CORPUS = sys.argv[1:4]
ENV = dict(os.environ, WINEDEBUG="-all", LANG="C.UTF-8")
SKIP = 77


def animations():
    for path in sorted(Path(CORPUS).rglob("*.gif")):
        if "fuzz-seeds" in path.parts:
            continue
        walk = gif_walk.walk_file(path)
        if walk.animated and not walk.damaged:
            yield path


def chromium(paths):
    """{path: [(width, height, duration, loop, digest), ...]}"""
    p = subprocess.run(["/usr/bin/python3", str(ORACLE / "chromium_frames.py"), "show", *map(str, paths)],
                       capture_output=True, text=True, timeout=1800)
    if p.returncode == SKIP:
        return None
    table = {}
    for line in p.stdout.splitlines():
        if line.startswith("#") or line.startswith("file\t"):
            continue
        file, frame, width, height, duration, loop, complete, digest, _ = line.split("\t")
        table.setdefault(file, []).append((width, height, duration, loop, complete, digest))
    return table


def main():
    if not os.path.isdir(CORPUS) or not shutil.which("chromium"):
        print("skipped: no corpus or no Chromium")
        return SKIP
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    pairs, failures = [], []
    for i, path in enumerate(animations()):
        out = os.path.join(WORK, f"{i:03d}-{path.name}")
        p = subprocess.run(["wine", CLI, "optimize", str(path), out], capture_output=True, env=ENV, timeout=600)
        if p.returncode != 0:
            failures.append(f"{path}: optimize failed: {p.stderr.decode(errors='replace')}")
            continue
        if os.path.getsize(out) > os.path.getsize(path):
            failures.append(f"{path}: {os.path.getsize(out)} bytes, more than {os.path.getsize(path)}")
        pairs.append((path, out))
    table = chromium([p for pair in pairs for p in pair])
    if table is None:
        print("skipped: Chromium does not run")
        return SKIP
    for source, out in pairs:
        if table.get(str(source)) != table.get(out):
            failures.append(f"{source}: Chromium shows the optimised file otherwise")
    before = sum(os.path.getsize(s) for s, _ in pairs)
    after = sum(os.path.getsize(o) for _, o in pairs)
    line = f"{len(pairs)} animations: {before} bytes as given, {after} optimised"
    if shutil.which("gifsicle"):
        gifsicle = 0
        for i, (source, _) in enumerate(pairs):
            g = os.path.join(WORK, f"gifsicle-{i:03d}.gif")
            subprocess.run(["gifsicle", "-O3", str(source), "-o", g], capture_output=True, timeout=600)
            gifsicle += os.path.getsize(g) if os.path.exists(g) else os.path.getsize(source)
        line += f", {gifsicle} by gifsicle -O3 ({after / gifsicle:.4f})"
    print(line)
    for f in failures:
        print("FAIL", f)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
