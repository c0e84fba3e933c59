#!/usr/bin/env bash
# The main job on the shipped samples, through the DLL under Wine:
# describe a GIF, load an image into a BMP, save that BMP back as a GIF,
# and check that the round trip gives the same pixels.
set -euo pipefail
WINGIF_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$WINGIF_ROOT/scripts/setup.sh"
source "$WINGIF_ROOT/scripts/wine-env.sh"
"$WINGIF_ROOT/scripts/build.sh" cross >/dev/null
wingif_prepare_prefix

out="$WINGIF_ROOT/build/sample-run"
rm -rf "$out" && mkdir -p "$out"
cli="$WINGIF_ROOT/build/cross/bin/wingif-cli.exe"
cd "$WINGIF_ROOT"

wingif_with_display bash -c '
  set -e
  cli="$1"; out="$2"
  echo "== wingif-cli info samples/frames.gif"
  wine "$cli" info samples/frames.gif
  echo "== wingif-cli to-bmp samples/rings.gif 0 rings.bmp"
  wine "$cli" to-bmp samples/rings.gif 0 "$out/rings.bmp"
  echo "== wingif-cli from-bmp rings.bmp rings-again.gif"
  wine "$cli" from-bmp "$out/rings.bmp" "$out/rings-again.gif"
  wine "$cli" to-bmp "$out/rings-again.gif" "$out/rings-again.bmp"
' run-sample "$cli" "$out"

# Same picture after GIF -> BMP -> GIF -> BMP: compare the colours of
# every pixel (the colour tables may differ in length).
/usr/bin/python3 - "$out/rings.bmp" "$out/rings-again.bmp" "$WINGIF_ROOT/samples/rings.gif" <<'PY'
import sys
from PIL import Image
first, again, source = (Image.open(p).convert("RGB") for p in sys.argv[1:4])
if list(first.getdata()) != list(source.getdata()):
    sys.exit("wingif: the BMP differs from the GIF it was loaded from")
if list(first.getdata()) != list(again.getdata()):
    sys.exit("wingif: the round trip changed the pixels")
print(f"== round trip: {first.size[0]} x {first.size[1]} pixels identical")
PY
echo "wingif: sample run done; files in $out"
