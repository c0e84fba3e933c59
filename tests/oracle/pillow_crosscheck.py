#!/usr/bin/python3
"""Checks the golden table of Chromium's frames against Pillow's composited
frames of the same files, so that the table and its digest are known to say
what they mean before a library is judged by them.

Every frame must have Chromium's size and digest, except on the files listed
in PILLOW_DIFFERENCES; on those, each differing pixel must be one that the
listed rule explains. Delays must agree (Pillow in ms, Chromium in us).
Exit status 77 when the corpus or Pillow is absent.
"""
import base64
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import chromium_frames  # noqa: E402
import frame_digest  # noqa: E402

# Pillow paints the canvas with the screen's background colour (opaque) where
# no frame has drawn yet and where disposal 2 clears a frame; Chromium leaves
# those pixels transparent.
BACKGROUND_FILL = "background-fill"
PILLOW_DIFFERENCES = {
    "wuffs/artificial-gif/background-color.gif": BACKGROUND_FILL,
    "wuffs/artificial-gif/frame-out-of-bounds.gif": BACKGROUND_FILL,
    "wuffs/artificial-gif/multiple-loop-counts.gif": BACKGROUND_FILL,
    "gif-test-suite/dispose-restore-background.gif": BACKGROUND_FILL,
    "gif-test-suite/images-combine.gif": BACKGROUND_FILL,
    "gif-test-suite/high-color.gif": BACKGROUND_FILL,
}


def pillow_frames(path):
    from PIL import Image, ImageSequence
    with Image.open(path) as image:
        for frame in ImageSequence.Iterator(image):
            rgba = frame.convert("RGBA")
            yield rgba.size, frame.info.get("duration", 0), frame_digest.bgra_from_rgba(rgba.tobytes())


def explained_by_background_fill(pillow, chromium):
    """True when every differing pixel is transparent in Chromium's frame
    and opaque in Pillow's."""
    for i in range(0, len(pillow), 4):
        p, c = pillow[i:i + 4], chromium[i:i + 4]
        if p != c and (c != b"\0\0\0\0" or p[3] != 255):
            return False
    return True


def main():
    try:
        corpus = chromium_frames.corpus_dir(sys.argv[1] if len(sys.argv) > 1 else None)
        import PIL  # noqa: F401
    except (chromium_frames.Unavailable, ImportError) as e:
        print(f"skipped: {e}")
        return chromium_frames.SKIP
    golden = {}
    for row in chromium_frames.read_table(chromium_frames.DEFAULT_GOLDEN):
        if chromium_frames.CUT_MARK not in row[0]:  # whole files only: Pillow refuses cut ones
            golden.setdefault(row[0], []).append(row)
    problems, frames, explained = [], 0, 0
    differing = set()
    for name in golden:
        ours = list(pillow_frames(corpus / name))
        rows = golden[name]
        if len(ours) != len(rows):
            problems.append(f"{name}: Pillow {len(ours)} frames, Chromium {len(rows)}")
            continue
        for i, ((size, delay_ms, bgra), row) in enumerate(zip(ours, rows)):
            frames += 1
            if f"{size[0]}x{size[1]}" != f"{row[2]}x{row[3]}":
                problems.append(f"{name} frame {i}: Pillow {size}, Chromium {row[2]}x{row[3]}")
            if int(delay_ms) * 1000 != int(row[4]):
                problems.append(f"{name} frame {i}: Pillow {delay_ms} ms, Chromium {row[4]} us")
            if frame_digest.digest_bgra(bgra) == row[7]:
                continue
            if name not in PILLOW_DIFFERENCES:
                problems.append(f"{name} frame {i}: pixels differ")
                continue
            differing.add(name)
            if row[8] == "-":
                problems.append(f"{name} frame {i}: pixels differ; the table keeps no pixels to explain it")
            elif explained_by_background_fill(bgra, base64.b64decode(row[8])):
                explained += 1
            else:
                problems.append(f"{name} frame {i}: pixels differ beyond {PILLOW_DIFFERENCES[name]}")
    for n in sorted(set(PILLOW_DIFFERENCES) - differing):
        problems.append(f"{n}: listed as differing but Pillow now agrees; remove it from the list")
    for p in problems:
        print(p)
    print(f"{len(golden)} files, {frames} frames: {frames - explained - len(problems)} identical, "
          f"{explained} explained by {BACKGROUND_FILL}, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
