#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*_fuzzer.cpp, native tree with clang,
# ASan + UBSan, in build/fuzz) and runs them, all at once, each on its own
# corpus grown from the seeds: the third-party corpus beside the checkout,
# fuzz/seeds/ and the regression fixtures.
#
#   scripts/fuzz.sh --short [TARGET...]        about a minute per target (CI)
#   scripts/fuzz.sh --long HOURS [TARGET...]   long runs; corpora persist in build/fuzz/corpus
#
# Settings: WINGIF_FUZZ_SECONDS (short run length, 60), WINGIF_FUZZ_TIMEOUT
# (seconds an input may take: 30 in short runs, 10 in long ones), WINGIF_FUZZ_FORKS
# (worker processes per target in long runs, 2), WINGIF_FUZZ_MAX_LEN (largest
# input, 65536; smaller inputs give more runs a second), WINGIF_FUZZ_BUILD.
#
# Any finding (crash, sanitizer report, leak, timeout, out of memory) fails
# the script; the input is in build/fuzz/artifacts/. Make it a regression
# fixture under tests/fixtures/regress/ (see its README.md).
set -euo pipefail
WINGIF_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:---short}"
shift || true
case "$mode" in
  # A short run shares the machine with whatever else runs (CI may have two
  # busy cores): at most one target a core at once, and an input counts as
  # a hang only after 30 s (the slowest seen takes about a second).
  --short) seconds="${WINGIF_FUZZ_SECONDS:-60}"; parallel=(); at_once=$(nproc); timeout=30 ;;
  --long)
    hours="${1:?--long needs a number of hours}"; shift
    seconds=$(awk -v h="$hours" 'BEGIN { printf "%d", h * 3600 }')
    # Each target runs in WINGIF_FUZZ_FORKS worker processes.
    parallel=(-fork="${WINGIF_FUZZ_FORKS:-2}"); at_once=1000; timeout=10 ;;
  *) echo "usage: $0 --short [TARGET...] | --long HOURS [TARGET...]" >&2; exit 2 ;;
esac

build="${WINGIF_FUZZ_BUILD:-$WINGIF_ROOT/build/fuzz}"
cmake -S "$WINGIF_ROOT" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWINGIF_FUZZ=ON >/dev/null
cmake --build "$build" --target wingif_fuzzers -j "${WINGIF_JOBS:-$(nproc)}" >/dev/null

# The differential decode target once more over the x86 DLL's decoder
# path (a 32-bit bit buffer), as diff_decode_fuzzer-word32.
word32="$build-word32"
cmake -S "$WINGIF_ROOT" -B "$word32" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWINGIF_FUZZ=ON -DWINGIF_LZW_WORD_BITS=32 >/dev/null
cmake --build "$word32" --target diff_decode_fuzzer -j "${WINGIF_JOBS:-$(nproc)}" >/dev/null
cp "$word32/fuzz/diff_decode_fuzzer" "$build/fuzz/diff_decode_fuzzer-word32"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for bin in "$build"/fuzz/*_fuzzer "$build"/fuzz/*_fuzzer-word32; do targets+=("$(basename "$bin")"); done
fi

shared="${WINGIF_SHARED_DIR:-$WINGIF_ROOT/../shared}"
seeds=()
[ -d "$shared/corpus" ] && seeds+=("$shared/corpus")
[ -d "$WINGIF_ROOT/tests/fixtures/regress" ] && seeds+=("$WINGIF_ROOT/tests/fixtures/regress")

timeout="${WINGIF_FUZZ_TIMEOUT:-$timeout}"
mkdir -p "$build/corpus" "$build/artifacts" "$build/logs"
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$at_once" ]; do sleep 1; done
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  own=()
  [ -d "$WINGIF_ROOT/fuzz/seeds/${target%-word32}" ] && own+=("$WINGIF_ROOT/fuzz/seeds/${target%-word32}")
  # -timeout: no single input may take that long; -rss_limit_mb bounds
  # memory; -max_len keeps each input small enough for many runs a second.
  # Each run's exit status goes to a file beside its log.
  rm -f "$build/logs/$target.status"
  (
    status=0
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:allocator_may_return_null=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    "$build/fuzz/$target" -max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb=2048 \
      -max_len="${WINGIF_FUZZ_MAX_LEN:-65536}" -dict="$WINGIF_ROOT/fuzz/gif.dict" -print_final_stats=1 "${parallel[@]}" \
      -artifact_prefix="$build/artifacts/$target-" "$corpus" "${own[@]}" "${seeds[@]}" \
      >"$build/logs/$target.log" 2>&1 || status=$?
    echo "$status" >"$build/logs/$target.status"
  ) &
done
wait

failed=0
for target in "${targets[@]}"; do
  log="$build/logs/$target.log"
  if [ "$(cat "$build/logs/$target.status" 2>/dev/null)" = 0 ]; then
    # The last status line "#EXECS ... exec/s: N" (fork mode prints no final
    # stats and writes "exec/s N"); a figure not found prints as "?".
    execs=$(grep -o '^#[0-9][0-9]*' "$log" | tail -1 | tr -d '#' || true)
    speed=$(grep -o 'exec/s:\? [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2 || true)
    echo "fuzz $target: ${seconds}s, ${execs:-?} execs (${speed:-?}/s), cov ${cov:-?}, ft ${ft:-?}, 0 findings"
  else
    failed=1
    echo "fuzz $target: FINDING (log $log)" >&2
    tail -n 60 "$log" >&2
    ls -1 "$build/artifacts/$target-"* 2>/dev/null >&2 || true
  fi
done
exit $failed
