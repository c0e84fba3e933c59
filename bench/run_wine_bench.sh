#!/usr/bin/env bash
# Decode MB/s of the same files natively (x86-64, bench tree) and through
# the 32-bit DLL under Wine, side by side, with giflib's native figure.
#
#   bench/run_wine_bench.sh NATIVE_BENCH_TREE CROSS_TREE
# e.g. bench/run_wine_bench.sh build/perf-bench build/perf-cross
# (WINEPREFIX as for the Wine tests; WINGIF_SHARED_DIR for the corpus.)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${1:?native bench tree}
cross=${2:?cross tree}
shared=${WINGIF_SHARED_DIR:-$root/../shared}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

WINGIF_SHARED_DIR=$shared WINGIF_BENCH_GENERATED_DIR=$work "$native/bench/codec_bench" \
  --benchmark_filter='decode/.*/(wingif|giflib)$' --benchmark_repetitions=3 \
  --benchmark_out="$work/native.json" --benchmark_out_format=json >/dev/null

files=()
for name in harvesters hibiscus.regular hibiscus.primitive hat bricks-gray gifplayer-muybridge; do
  [ -f "$shared/corpus/wuffs/$name.gif" ] && files+=("Z:$shared/corpus/wuffs/$name.gif")
done
files+=("Z:$work/generated-photo-4096.gif" "Z:$work/generated-flat-4096.gif")

export WINGIF_ROOT=$root
# shellcheck source=/dev/null
source "$root/scripts/wine-env.sh"
wingif_prepare_prefix >/dev/null 2>&1
WINEDEBUG=-all wine "$cross/bin/win_decode_bench.exe" "${files[@]}" | tr -d '\r' > "$work/wine.tsv"
wineserver -k 2>/dev/null || true

python3 - "$work/native.json" "$work/wine.tsv" <<'PY'
import json, sys
runs = json.load(open(sys.argv[1]))["benchmarks"]
native = {}
for r in runs:
    if r.get("run_type") == "aggregate" and r.get("aggregate_name") != "median":
        continue
    kind, name, lib = r["run_name"].split("/")[:3]
    native[(name, lib)] = r["rate"]
wine = dict(line.split("\t") for line in open(sys.argv[2]) if "\t" in line)
print("%-22s %14s %16s %12s %14s" % ("file", "native wingif", "Wine 32-bit DLL", "Wine/native", "native giflib"))
for name in ["harvesters", "hibiscus.regular", "hibiscus.primitive", "hat", "bricks-gray",
             "gifplayer-muybridge", "generated-photo-4096", "generated-flat-4096"]:
    n = native.get((name, "wingif"), 0.0)
    w = float(wine.get(name + ".gif", 0.0))
    g = native.get((name, "giflib"), 0.0)
    print("%-22s %14.1f %16.1f %11.2fx %14.1f" % (name, n, w, w / n if n else 0, g))
PY
