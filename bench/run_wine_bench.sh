#!/usr/bin/env bash
# Speed of the same files natively (x86-64, bench tree) and through the
# 32-bit DLL under Wine, side by side with giflib's native figures: decode
# alone, as a caller (open + decode of every image) and the open alone.
#
#   bench/run_wine_bench.sh NATIVE_BENCH_TREE CROSS_TREE
# e.g. bench/run_wine_bench.sh build/perf-bench build/perf-cross
# (WINEPREFIX as for the Wine tests; WINGIF_SHARED_DIR for the corpus;
# WINGIF_BENCH_CPU, default 3, is the core both sides are pinned to.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${1:?native bench tree}
cross=${2:?cross tree}
shared=${WINGIF_SHARED_DIR:-$root/../shared}
cpu=${WINGIF_BENCH_CPU:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

WINGIF_SHARED_DIR=$shared WINGIF_BENCH_GENERATED_DIR=$work taskset -c "$cpu" "$native/bench/codec_bench" \
  --benchmark_filter='(decode|caller|open)/.*/(wingif|giflib)$' --benchmark_repetitions=3 \
  --benchmark_out="$work/native.json" --benchmark_out_format=json >/dev/null

names=(harvesters hibiscus.regular hibiscus.primitive hat bricks-gray muybridge gifplayer-muybridge)
files=()
for name in "${names[@]}"; do
  [ -f "$shared/corpus/wuffs/$name.gif" ] && files+=("Z:$shared/corpus/wuffs/$name.gif")
done
for name in generated-photo-4096 generated-flat-4096 generated-anim-1000x64 generated-anim-1000x212; do
  files+=("Z:$work/$name.gif")
done

export WINGIF_ROOT=$root
# shellcheck source=/dev/null
source "$root/scripts/wine-env.sh"
wingif_prepare_prefix >/dev/null 2>&1
# The server on the same core: a file open or close crosses to it.
taskset -c "$cpu" wineserver -p >/dev/null 2>&1 || true
WINEDEBUG=-all taskset -c "$cpu" wine "$cross/bin/win_decode_bench.exe" "${files[@]}" | tr -d '\r' > "$work/wine.tsv"
wineserver -k 2>/dev/null || true

python3 - "$work/native.json" "$work/wine.tsv" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
native = {}
for r in runs:
    if r.get("run_type") == "aggregate" and r.get("aggregate_name") != "median":
        continue
    if r.get("run_type") != "aggregate" and r.get("repetitions", 1) > 1:
        continue
    kind, name, lib = r["run_name"].split("/")[:3]
    native[(kind, name, lib)] = r
wine = {}
for line in open(sys.argv[2]):
    parts = line.rstrip("\n").split("\t")
    if len(parts) == 4:
        wine[parts[0][:-4]] = [float(p) for p in parts[1:]]
def rate(kind, name, lib):
    r = native.get((kind, name, lib))
    return r["rate"] if r else 0.0
def ms(kind, name, lib):
    r = native.get((kind, name, lib))
    if not r: return 0.0
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r.get("time_unit", "ns")]
    return r["real_time"] * unit
ratio = lambda a, b: a / b if b else 0.0
print("%-24s %9s %9s %7s | %9s %9s %7s | %9s %9s %7s" % (
    "file", "decode", "Wine", "W/nat", "caller", "giflib", "ratio", "open ms", "walk ms", "walk/open"))
print("%-24s %9s %9s %7s | %9s %9s %7s | %9s %9s %7s" % (
    "", "native", "32-bit", "", "Wine", "native", "", "Wine", "giflib", ""))
for name in wine:
    d, c, o = wine[name]
    n = rate("decode", name, "wingif")
    g = rate("caller", name, "giflib")
    w = ms("open", name, "giflib")
    print("%-24s %9.1f %9.1f %6.2fx | %9.1f %9.1f %6.2fx | %9.3f %9.3f %6.2fx" % (
        name, n, d, ratio(d, n), c, g, ratio(c, g), o, w, ratio(w, o)))
PY
