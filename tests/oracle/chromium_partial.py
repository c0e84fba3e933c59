#!/usr/bin/python3
"""Chromium as the reference for how a browser shows an interlaced frame
still arriving: two fixtures (a 16 x 64 interlaced frame whose rows are
coloured by pass, as the first frame and as the second over a white one)
cut after that frame's first data sub-block, fed to WebCodecs' ImageDecoder
through a stream left open, decoded with completeFramesOnly: false. Prints
column 0 of the frame shown, one letter a row (R G B W by pass, '.'
transparent). Commands:

  regen   write the cut fixtures and chromium_partial.tsv beside this script
  show    print Chromium's looks

Exit status 77 when Chromium is absent. The native test
oracle_wingifx_partial_test feeds the same fixtures to an incremental
wingifx document and compares.
"""
import base64
import json
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
from tiny_gif import TinyFrame, tiny_gif  # noqa: E402

W, H = 16, 64
TABLE = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255)]
PASSES = [(0, 8), (4, 8), (2, 4), (1, 2)]
DESCRIPTOR = b"\x2c\x00\x00\x00\x00" + bytes([W, 0, H, 0])


def interlaced_indices():
    rows = [(y, p) for p, (first, step) in enumerate(PASSES) for y in range(first, H, step)]
    return bytes(p for _, p in rows for _ in range(W))


def fixtures():
    frame = TinyFrame(0, 0, W, H, interlaced_indices())
    made = {"first-frame": tiny_gif(W, H, TABLE, [frame]),
            "second-frame": tiny_gif(W, H, TABLE, [TinyFrame(0, 0, W, H, bytes([3]) * (W * H)), frame])}
    cut = {}
    for name, data in made.items():
        data = bytearray(data)
        at = data.rfind(DESCRIPTOR)
        data[at + 9] |= 0x40                       # interlaced
        first_block = at + 10 + 1                  # past the descriptor and the code size
        cut[name] = bytes(data[:first_block + 1 + data[first_block]])
    return cut


PAGE = """<html><body><pre id="out"></pre><script>
const JOBS = %s;
const out = document.getElementById('out');
function bytesOf(b64) { const s = atob(b64); const u = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) u[i] = s.charCodeAt(i); return u; }
async function run(name, frameIndex) {
  const stream = new ReadableStream({start(c) { c.enqueue(bytesOf(JOBS[name])); }});
  const dec = new ImageDecoder({data: stream, type: 'image/gif'});
  try {
    const r = await dec.decode({frameIndex, completeFramesOnly: false});
    const f = r.image, c = new OffscreenCanvas(f.displayWidth, f.displayHeight), g = c.getContext('2d');
    g.drawImage(f, 0, 0);
    const px = g.getImageData(0, 0, f.displayWidth, f.displayHeight).data;
    let rows = '';
    for (let y = 0; y < f.displayHeight; y++) {
      const i = y * f.displayWidth * 4;
      rows += px[i + 3] === 0 ? '.' : px[i] === 255 && px[i + 1] === 255 ? 'W' : px[i] === 255 ? 'R'
            : px[i + 1] === 255 ? 'G' : px[i + 2] === 255 ? 'B' : '?';
    }
    out.textContent += name + '\\t' + frameIndex + '\\t' + rows + '\\n';
  } catch (e) { out.textContent += name + '\\terror\\t' + e + '\\n'; }
}
(async () => { await run('first-frame', 0); await run('second-frame', 1); out.textContent += 'done\\n'; })();
</script></body></html>"""


def chromium_looks(cut):
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if not browser:
        print("chromium absent", file=sys.stderr)
        sys.exit(77)
    with tempfile.TemporaryDirectory() as tmp:
        page = Path(tmp) / "page.html"
        page.write_text(PAGE % json.dumps({k: base64.b64encode(v).decode() for k, v in cut.items()}))
        dom = subprocess.run([browser, "--headless", "--no-sandbox", "--disable-gpu", "--virtual-time-budget=10000",
                              "--dump-dom", page.as_uri()], capture_output=True, text=True, timeout=120).stdout
    lines = dom.split('<pre id="out">', 1)[1].split("</pre>", 1)[0].splitlines()
    if "done" not in lines:
        sys.exit("Chromium did not finish: " + dom[:200])
    return [line.split("\t") for line in lines if line != "done"]


def main():
    command = sys.argv[1] if len(sys.argv) > 1 else "show"
    cut = fixtures()
    looks = chromium_looks(cut)
    if command == "regen":
        for name, data in cut.items():
            (HERE / f"partial-{name}.gif").write_bytes(data)
        (HERE / "chromium_partial.tsv").write_text("# fixture\tframe\tcolumn 0 of the frame shown, row by row\n" +
                                                  "".join("\t".join(l) + "\n" for l in looks))
    for line in looks:
        print("\t".join(line))


if __name__ == "__main__":
    main()
