#!/usr/bin/env bash
# The same files through the x86 DLL under 32-bit Wine and the x64 DLL
# under 64-bit Wine, beside the native figures (x86-64, bench tree) of
# wingif and giflib: as a caller (open + decode of every image), the open
# alone, decode and encode.
#
#   bench/run_wine_bench.sh NATIVE_BENCH_TREE CROSS_TREE CROSS64_TREE
# e.g. bench/run_wine_bench.sh build/perf-bench build/perf-cross build/perf-cross64
# (WINEPREFIX and WINGIF_WINEPREFIX64 as for the Wine tests; WINGIF_SHARED_DIR
# for the corpus; WINGIF_BENCH_CPU the core that every program and both
# wine servers are pinned to, the last one by default.)
#
# The two DLLs run alternately, three times each (x86, x64, x86, ...), so a
# busy phase of the machine does not fall on one of them alone; each run
# prints the best of its rounds, and the table gives the median run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=${1:?native bench tree}
cross=${2:?x86 cross tree}
cross64=${3:?x64 cross tree}
shared=${WINGIF_SHARED_DIR:-$root/../shared}
cpu=${WINGIF_BENCH_CPU:-$(($(nproc) - 1))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

WINGIF_SHARED_DIR=$shared WINGIF_BENCH_GENERATED_DIR=$work taskset -c "$cpu" "$native/bench/codec_bench" \
  --benchmark_filter='(decode|caller|open)/.*/(wingif|giflib)$' --benchmark_repetitions=3 \
  --benchmark_out="$work/native.json" --benchmark_out_format=json >/dev/null

files=()
for name in harvesters hibiscus.regular hibiscus.primitive hat bricks-gray muybridge gifplayer-muybridge; do
  [ -f "$shared/corpus/wuffs/$name.gif" ] && files+=("Z:$shared/corpus/wuffs/$name.gif")
done
for name in generated-photo-4096 generated-flat-4096 generated-anim-1000x64 generated-anim-1000x212; do
  files+=("Z:$work/$name.gif")
done
mkdir -p "$work/out"

export WINGIF_ROOT=$root
# shellcheck source=/dev/null
source "$root/scripts/wine-env.sh"
wingif_prepare_prefix >/dev/null 2>&1
for prefix in "$WINEPREFIX" "$WINGIF_WINEPREFIX64"; do
  WINEPREFIX=$prefix taskset -c "$cpu" wineserver -p >/dev/null 2>&1 </dev/null
  WINEPREFIX=$prefix taskset -c "$cpu" wine wineboot >/dev/null 2>&1 </dev/null
done
for run in 1 2 3; do
  WINEPREFIX=$WINEPREFIX taskset -c "$cpu" wine "$cross/bin/win_codec_bench.exe" "Z:$work/out" "${files[@]}" \
    | tr -d '\r' > "$work/x86.$run.tsv"
  WINEPREFIX=$WINGIF_WINEPREFIX64 taskset -c "$cpu" wine "$cross64/bin/win_codec_bench.exe" "Z:$work/out" "${files[@]}" \
    | tr -d '\r' > "$work/x64.$run.tsv"
done
for prefix in "$WINEPREFIX" "$WINGIF_WINEPREFIX64"; do
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
done

python3 - "$work" <<'PY'
import json, os, statistics, sys
work = sys.argv[1]
runs = json.load(open(os.path.join(work, "native.json")))["benchmarks"]
native = {}
for r in runs:
    if r.get("run_type") == "aggregate" and r.get("aggregate_name") != "median":
        continue
    if r.get("run_type") != "aggregate" and r.get("repetitions", 1) > 1:
        continue
    kind, name, lib = r["run_name"].split("/")[:3]
    native[(kind, name, lib)] = r

def rate(kind, name, lib):
    r = native.get((kind, name, lib))
    return r["rate"] if r else 0.0

def ms(kind, name, lib):
    r = native.get((kind, name, lib))
    if not r:
        return 0.0
    return r["real_time"] * {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[r.get("time_unit", "ns")]

def wine(arch):
    rates = {}
    for run in (1, 2, 3):
        for line in open(os.path.join(work, "%s.%d.tsv" % (arch, run))):
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 5:
                rates.setdefault(parts[0][:-4], []).append([float(p) for p in parts[1:]])
    return {k: [statistics.median(run[i] for run in v) for i in range(4)] for k, v in rates.items()}

x86, x64 = wine("x86"), wine("x64")
r = lambda a, b: "%.2f×" % (a / b) if a and b else "-"
names = ["harvesters", "generated-photo-4096", "hibiscus.regular", "hibiscus.primitive", "hat", "bricks-gray",
         "muybridge", "gifplayer-muybridge", "generated-anim-1000x64", "generated-anim-1000x212", "generated-flat-4096"]
print("As a caller (MB/s of all images' indices; ratio to native giflib), and OpenGifFileW (ms; giflib's native record walk beside)")
print("| file | native wingif | native giflib | x86 DLL | x64 DLL | x86 open ms | x64 open ms | native giflib walk ms |")
print("|---|---|---|---|---|---|---|---|")
for name in names:
    a, b = x86.get(name, [0] * 4), x64.get(name, [0] * 4)
    g = rate("caller", name, "giflib")
    print("| %s | %.1f (%s) | %.1f | %.1f (%s) | %.1f (%s) | %.3f | %.3f | %.3f |" % (
        name, rate("caller", name, "wingif"), r(rate("caller", name, "wingif"), g), g, a[2], r(a[2], g), b[2], r(b[2], g),
        a[3], b[3], ms("open", name, "giflib")))
print()
print("Decode of the first image and encode (MB/s)")
print("| file | native wingif decode | native giflib decode | x86 DLL decode | x64 DLL decode | x86/native | x64/x86 | x86 DLL encode | x64 DLL encode | x64/x86 |")
print("|---|---|---|---|---|---|---|---|---|---|")
for name in names:
    a, b = x86.get(name, [0] * 4), x64.get(name, [0] * 4)
    n = rate("decode", name, "wingif")
    print("| %s | %.1f | %.1f | %.1f | %.1f | %s | %s | %.1f | %.1f | %s |" % (
        name, n, rate("decode", name, "giflib"), a[0], b[0], r(a[0], n), r(b[0], a[0]), a[1], b[1], r(b[1], a[1])))
PY
