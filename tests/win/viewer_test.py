#!/usr/bin/env python3
"""wingif-view under the test display (Xvfb), seen through screenshots and
window_probe:
  - an animation plays with its delays: screenshots at two times show the
    frames Chromium shows at those times (over the viewer's checkerboard),
  - the pause and step keys show every frame of a corpus animation with
    transparency as Chromium composites it,
  - a large picture is scaled to the window keeping its aspect, and shown
    1:1 and scrolled on keys,
  - a missing or broken file gives a message box naming the file and why.

usage: viewer_test.py WINGIF_VIEW_EXE WINDOW_PROBE_EXE CHROMIUM_FRAMES_PY WORK_DIR [CORPUS_DIR]
"""
import os
import re
import shutil
import subprocess
import sys
import time

from PIL import Image

VIEW, PROBE, ORACLE, WORK = sys.argv[1:5]
# WINGIF_SHARED_DIR in the environment overrides the corpus folder given.
CORPUS = (os.path.join(os.environ["WINGIF_SHARED_DIR"], "corpus") if os.environ.get("WINGIF_SHARED_DIR")
          else sys.argv[5] if len(sys.argv) > 5 else "")
SKIP_EXIT_CODE = 77  # CTest's SKIP_RETURN_CODE: the corpus cases did not run
corpus_skipped = []
ENV = dict(os.environ, WINEDEBUG="-all", LANG="C.UTF-8")
CLASS = "wingif-view"
CHECKER_SQUARE, LIGHT, DARK = 8, (255, 255, 255), (204, 204, 204)
VK_SPACE, VK_HOME, VK_RIGHT, VK_DOWN, KEY_1 = 0x20, 0x24, 0x27, 0x28, 0x31
failures = []
# The longest a condition (a window, a title, a repaint) is waited for. The
# waits end as soon as the condition holds, so a generous bound costs
# nothing on a quiet machine and keeps a busy two-core one from failing.
PATIENCE_S = 120


def check(name, condition, detail=""):
    print(("ok   " if condition else "FAIL ") + name + ("" if condition else ": " + detail))
    if not condition:
        failures.append(name)


def probe(*args):
    p = subprocess.run(["wine", PROBE, *args], capture_output=True, env=ENV, timeout=2 * PATIENCE_S + 60)
    return p.returncode, p.stdout.decode("utf-8", "replace").strip()


def title(wait_ms=PATIENCE_S * 1000, text=None):
    args = ["title", CLASS, str(wait_ms)] + ([text] if text else [])
    rc, out = probe(*args)
    return out if rc == 0 else None


def client_area():
    _, out = probe("client", CLASS)
    return tuple(map(int, out.split()))


def x_window(part):
    """The X window whose title holds part (read on the X side: fast)."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, env=ENV).stdout
    for line in tree.splitlines():
        m = re.match(r'\s*(0x[0-9a-f]+) "([^"]*)"', line)
        if m and part in m.group(2):
            return m.group(1)
    return None


def x_title(window):
    out = subprocess.run(["xprop", "-id", window, "WM_NAME"], capture_output=True, text=True, env=ENV).stdout
    m = re.search(r'= "(.*)"', out)
    return m.group(1) if m else None


def client_shot(area=None):
    """The viewer's client area as an RGB image."""
    x, y, w, h = area or client_area()
    png = os.path.join(WORK, "shot.png")
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", png], check=True, env=ENV)
    return Image.open(png).convert("RGB")


def settled_shot(area=None, changed_from=None, timeout=PATIENCE_S):
    """A screenshot once the window has finished painting: two in a row
    the same (a loaded machine repaints slowly), and other than
    changed_from when given (the picture before a key)."""
    shot = client_shot(area)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        time.sleep(0.2)
        again = client_shot(area)
        if again.tobytes() == shot.tobytes() and (changed_from is None or again.tobytes() != changed_from.tobytes()):
            return again
        shot = again
    return shot


def over_checker(rgba):
    """A composited frame as the viewer draws it: opaque over the
    checkerboard, whose squares start at the picture's corner."""
    out = Image.new("RGB", rgba.size)
    src, dst = rgba.load(), out.load()
    for y in range(rgba.size[1]):
        for x in range(rgba.size[0]):
            r, g, b, a = src[x, y]
            under = DARK if ((x // CHECKER_SQUARE) + (y // CHECKER_SQUARE)) % 2 else LIGHT
            dst[x, y] = (r, g, b) if a == 255 else under
    return out


def shot_showing(picture, area=None):
    """Screenshots until one shows picture (the window repaints late on a
    busy machine): its position in the shot, or None at the bound."""
    deadline = time.monotonic() + PATIENCE_S
    while True:
        where = locate(client_shot(area), picture)
        if where is not None or time.monotonic() > deadline:
            return where
        time.sleep(0.2)


def locate(shot, picture):
    sw, sh = shot.size
    pw, ph = picture.size
    s, p = shot.load(), picture.load()
    row0 = [p[x, 0] for x in range(pw)]
    for oy in range(sh - ph + 1):
        for ox in range(sw - pw + 1):
            if all(s[ox + x, oy] == row0[x] for x in range(pw)) and \
                    all(s[ox + x, oy + y] == p[x, y] for y in range(ph) for x in range(pw)):
                return ox, oy
    return None


def chromium_frames(path):
    """Chromium's composited frames of path (RGBA images) and their
    durations in ms, through the oracle's show --pixels."""
    out_dir = os.path.join(WORK, "chromium")
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    table = subprocess.run(["/usr/bin/python3", ORACLE, "show", "--pixels", out_dir, path], capture_output=True,
                           text=True, check=True).stdout
    frames = []
    for line in table.splitlines():
        if line.startswith("#") or line.startswith("file\t"):
            continue
        cells = line.split("\t")
        index, width, height, duration_us = int(cells[1]), int(cells[2]), int(cells[3]), int(cells[4])
        with open(os.path.join(out_dir, f"{os.path.basename(path)}.{index}.bgra"), "rb") as f:
            bgra = f.read()
        frames.append((Image.frombytes("RGBA", (width, height), bgra, "raw", "BGRA"), duration_us // 1000))
    return frames


class Viewer:
    def __init__(self, path):
        self.process = subprocess.Popen(["wine", VIEW, path], env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def close(self):
        # Esc closes it; a Wine process killed leaves the clipboard of the
        # next one unreliable (the CLI's test shares the display).
        probe("key", CLASS, "27")
        try:
            self.process.wait(timeout=PATIENCE_S)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        # The next viewer's window must not be mistaken for this one's.
        deadline = time.monotonic() + PATIENCE_S
        while title(0) is not None and time.monotonic() < deadline:
            time.sleep(0.05)


def frame_of(text):
    m = re.search(r"frame (\d+) of (\d+)", text or "")
    return int(m.group(1)) - 1 if m else None


def timed_animation():
    """Three frames held 0.8 s, 1.2 s and 0.8 s, with transparency and a
    disposal to background, looping forever."""
    path = os.path.join(WORK, "timed.gif")
    frames = []
    for i, colour in enumerate([(200, 30, 30), (30, 160, 30), (30, 30, 200)]):
        im = Image.new("P", (40, 24), 0)
        im.putpalette([0, 0, 0] + list(colour) + [250, 250, 250] * 254)
        for y in range(4 + 4 * i, 20):
            for x in range(4 + 8 * i, 36):
                im.putpixel((x, y), 1 if (x + y) % 5 else 2)
        frames.append(im)
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=[800, 1200, 800], loop=0,
                   transparency=0, disposal=[1, 2, 1])
    return path


def test_timed_play():
    """The frames come in order, each as Chromium shows it, and a whole
    loop takes at least the file's delays. Only lower bounds on time: a
    busy machine may show frames late, never early."""
    if not os.path.exists(ORACLE):
        corpus_skipped.append("timed play (no Chromium oracle)")
        return
    path = timed_animation()
    expected = chromium_frames(path)
    check("Chromium's frames of the timed animation", [d for _, d in expected] == [800, 1200, 800], repr(expected))
    viewer = Viewer(path)
    try:
        window = x_window_waiting("timed.gif - frame")
        check("the viewer plays the animation", window is not None)
        if window is None:
            return
        area = client_area()
        seen, starts = [], []  # frames in the order they came; when each loop began
        shown = {}
        deadline = time.monotonic() + PATIENCE_S
        while time.monotonic() < deadline and (len(shown) < 3 or len(starts) < 3):
            before = frame_of(x_title(window))
            if before is not None and (not seen or seen[-1] != before):
                seen.append(before)
                if before == 0:
                    starts.append(time.monotonic())
            if before is not None and before not in shown:
                shot = client_shot(area)
                if frame_of(x_title(window)) == before:  # the shot is of one frame
                    shown[before] = locate(shot, over_checker(expected[before][0])) is not None
            time.sleep(0.02)
        check("the frames come in order and loop", seen[:7] == [0, 1, 2, 0, 1, 2, 0][:len(seen[:7])] and len(starts) >= 2,
              repr(seen[:12]))
        for frame in range(3):
            check(f"the viewer shows Chromium's frame {frame}", shown.get(frame) is True, repr(shown))
        if len(starts) >= 2:
            loop = (starts[-1] - starts[0]) / (len(starts) - 1)
            # Titles are read by polling, so a loop can look shorter by one
            # poll at each end: 0.2 s of 2.8 is more than that.
            check("a loop takes the file's delays (2.8 s)", loop >= 2.6, f"{loop:.2f} s a loop")
    finally:
        viewer.close()


def x_window_waiting(part):
    deadline = time.monotonic() + PATIENCE_S
    while time.monotonic() < deadline:
        window = x_window(part)
        if window:
            return window
        time.sleep(0.02)
    return None


def test_step_keys():
    path = os.path.join(CORPUS, "wuffs", "animated-red-blue.gif") if CORPUS else ""
    if not os.path.exists(path) or not os.path.exists(ORACLE):
        corpus_skipped.append("the step keys on a corpus animation")
        return
    expected = chromium_frames(path)
    viewer = Viewer(path)
    try:
        check("the viewer opens the corpus animation", title(text="frame") is not None)
        probe("key", CLASS, str(VK_SPACE), str(VK_HOME))
        paused = title(text="frame 1 of 4 - 64x48 - paused")
        check("Space pauses, Home goes to the first frame", paused is not None, repr(title(0)))
        for frame, (rgba, _) in enumerate(expected):
            if frame:
                probe("key", CLASS, str(VK_RIGHT))
                title(text=f"frame {frame + 1} of 4")
            where = shot_showing(over_checker(rgba))
            check(f"frame {frame} (stepped) is Chromium's over the checkerboard", where is not None, repr(title(0)))
    finally:
        viewer.close()


def test_large_picture():
    path = os.path.join(WORK, "large.gif")
    big = Image.new("RGB", (2400, 1500))
    for by in range(0, 1500, 100):
        for bx in range(0, 2400, 100):
            big.paste(((bx // 100) * 10 % 256, (by // 100) * 17 % 256, (bx + by) // 20 % 256), (bx, by, bx + 100, by + 100))
    big.quantize(256).save(path)
    picture = Image.open(path).convert("RGB")
    viewer = Viewer(path)
    try:
        text = title(text="scaled")
        check("a large picture is scaled to the window", text is not None, repr(title(0)))
        shot = settled_shot()
        box = Image.eval(shot, lambda v: 0 if v == 128 else 255).convert("L").getbbox()
        w, h = box[2] - box[0], box[3] - box[1]
        fits = (w == shot.size[0] or h == shot.size[1]) and w <= shot.size[0] and h <= shot.size[1]
        check("the scaled picture fills the window on one side and keeps its aspect",
              fits and abs(w / h - 2400 / 1500) < 0.01, f"{w}x{h} in {shot.size}")
        scaled = picture.resize((w, h), Image.BILINEAR)
        shown = shot.crop(box)
        diff = sum(abs(a - b) for p, q in zip(shown.getdata(), scaled.getdata()) for a, b in zip(p, q)) / (w * h * 3)
        check("the scaled picture is the picture", diff < 6, f"mean difference {diff:.2f}")

        probe("key", CLASS, str(KEY_1))
        check("1 shows the picture 1:1", title(text="frame 1 of 1 - 2400x1500") is not None and "scaled" not in title(0),
              repr(title(0)))
        shot = settled_shot()
        want = picture.crop((0, 0) + shot.size)
        problem = differences(shot, want, client_area())
        check("1:1 shows the top left corner pixel for pixel", problem is None, str(problem))
        probe("key", CLASS, str(VK_DOWN))
        shot = settled_shot(changed_from=shot)
        want = picture.crop((0, 40, shot.size[0], 40 + shot.size[1]))
        problem = differences(shot, want, client_area())
        check("Down scrolls", problem is None, str(problem))
    finally:
        viewer.close()


def test_error_boxes():
    with open(os.path.join(WORK, "broken.gif"), "wb") as f:
        f.write(b"this is no GIF")
    for name, cause in (("nosuch-日本.gif", "no such file"), ("broken.gif", "not a GIF file")):
        path = os.path.join(WORK, name)
        viewer = subprocess.Popen(["wine", VIEW, path], env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            rc, text = probe("box", "wingif-view", str(PATIENCE_S * 1000))
            check(f"the error box names {name} and why", rc == 0 and name in text and cause in text, repr(text))
            viewer.wait(timeout=PATIENCE_S)
            check(f"the viewer ends after the box of {name}", viewer.returncode == 1, str(viewer.returncode))
        finally:
            if viewer.poll() is None:
                viewer.kill()
                viewer.wait()


def test_corpus_sweep():
    """Every corpus file opens (or gives its box) and closes without a crash."""
    if not CORPUS or not os.path.isdir(CORPUS):
        corpus_skipped.append("the corpus sweep")
        return
    paths = []
    for sub in ("gif-test-suite", "giflib", "wuffs"):
        for root, _, names in os.walk(os.path.join(CORPUS, sub)):
            paths += [os.path.join(root, n) for n in sorted(names) if n.endswith(".gif")]
    bad = []
    for path in paths:
        viewer = subprocess.Popen(["wine", VIEW, path], env=ENV, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline, answered = time.monotonic() + PATIENCE_S, None
        while viewer.poll() is None and time.monotonic() < deadline and answered is None:
            if x_window(" - frame "):
                probe("key", CLASS, "27")  # Esc
                answered = 0
            elif probe("box", "wingif-view", "0")[0] == 0:
                answered = 1
            else:
                time.sleep(0.1)
        try:
            viewer.wait(timeout=PATIENCE_S)
        except subprocess.TimeoutExpired:
            viewer.kill()
            viewer.wait()
        if answered is None or viewer.returncode != answered:
            bad.append(f"{os.path.relpath(path, CORPUS)}: answered {answered}, exit {viewer.returncode}")
    check(f"the viewer opens and closes {len(paths)} corpus files", not bad, "; ".join(bad[:10]))


def foreign_windows(area):
    """Rectangles (in client coordinates) of other programs' X windows over
    the client area: the tests beside this one may show small windows."""
    x0, y0, w, h = area
    tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True, env=ENV).stdout
    rects = []
    for line in tree.splitlines():
        m = re.match(r'\s*0x[0-9a-f]+ (?:"([^"]*)")?.*?\s(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)\s*$', line)
        if not m or (m.group(1) or "").startswith("wingif-view"):
            continue
        ww, wh, wx, wy = (int(m.group(i)) for i in (2, 3, 4, 5))
        if ww >= 1000 and wh >= 700:
            continue  # the root's full-screen helpers (and our own frame)
        if wx < x0 + w and wy < y0 + h and wx + ww > x0 and wy + wh > y0:
            rects.append((wx - x0, wy - y0, wx - x0 + ww, wy - y0 + wh))
    return rects


def differences(shot, expected, area):
    """The pixels that differ outside other programs' windows, as text, or
    None when they are the same."""
    if shot.size != expected.size:
        return f"sizes {shot.size} and {expected.size}"
    covered = foreign_windows(area)
    a, b = shot.load(), expected.load()
    masked = 0
    for y in range(shot.size[1]):
        for x in range(shot.size[0]):
            if a[x, y] != b[x, y]:
                if any(l <= x < r and t <= y < bt for l, t, r, bt in covered):
                    masked += 1
                    continue
                return f"first difference at {x},{y}: {a[x, y]} shown, {b[x, y]} in the picture (windows over it: {covered})"
    return None if masked <= shot.size[0] * shot.size[1] // 10 else f"{masked} pixels under other windows {covered}"


def main():
    shutil.rmtree(WORK, ignore_errors=True)
    os.makedirs(WORK)
    test_error_boxes()
    test_timed_play()
    test_step_keys()
    test_large_picture()
    test_corpus_sweep()
    print(f"{len(failures)} failure(s)" + (f"; skipped, third-party corpus absent: {', '.join(corpus_skipped)}"
                                           if corpus_skipped else ""))
    return 1 if failures else SKIP_EXIT_CODE if corpus_skipped else 0


if __name__ == "__main__":
    sys.exit(main())
