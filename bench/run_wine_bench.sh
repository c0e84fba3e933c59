#!/usr/bin/env bash
# Decode and encode MB/s of the same files through the x86 DLL under 32-bit
# Wine and the x64 DLL under 64-bit Wine, beside the native decode figures
# (x86-64, bench tree) of wingif and giflib.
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
  --benchmark_filter='decode/.*/(wingif|giflib)$' --benchmark_repetitions=3 \
  --benchmark_out="$work/native.json" --benchmark_out_format=json >/dev/null

files=()
for name in harvesters hibiscus.regular hibiscus.primitive hat bricks-gray gifplayer-muybridge; do
  [ -f "$shared/corpus/wuffs/$name.gif" ] && files+=("Z:$shared/corpus/wuffs/$name.gif")
done
files+=("Z:$work/generated-photo-4096.gif" "Z:$work/generated-flat-4096.gif")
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
    kind, name, lib = r["run_name"].split("/")[:3]
    native[(name, lib)] = r["rate"]

def wine(arch):
    rates = {}
    for run in (1, 2, 3):
        for line in open(os.path.join(work, "%s.%d.tsv" % (arch, run))):
            parts = line.split("\t")
            if len(parts) == 3:
                rates.setdefault(parts[0], []).append((float(parts[1]), float(parts[2])))
    return {k: (statistics.median(d for d, _ in v), statistics.median(e for _, e in v)) for k, v in rates.items()}

x86, x64 = wine("x86"), wine("x64")
print("| file | native wingif decode | native giflib decode | x86 DLL decode | x64 DLL decode | x64/x86 | x86 DLL encode | x64 DLL encode | x64/x86 |")
print("|---|---|---|---|---|---|---|---|---|")
for name in ["harvesters", "hibiscus.regular", "hibiscus.primitive", "hat", "bricks-gray",
             "gifplayer-muybridge", "generated-photo-4096", "generated-flat-4096"]:
    a, b = x86.get(name + ".gif", (0, 0)), x64.get(name + ".gif", (0, 0))
    ratio = lambda p, q: "%.2f×" % (q / p) if p else "-"
    print("| %s | %.1f | %.1f | %.1f | %.1f | %s | %.1f | %.1f | %s |" % (
        name, native.get((name, "wingif"), 0.0), native.get((name, "giflib"), 0.0),
        a[0], b[0], ratio(a[0], b[0]), a[1], b[1], ratio(a[1], b[1])))
PY
