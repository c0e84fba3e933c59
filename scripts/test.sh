#!/usr/bin/env bash
# Builds both trees and runs every test: the native tree under ASan/UBSan,
# the tests of the x86 and x64 DLLs under 32- and 64-bit Wine inside Xvfb,
# and short fuzz runs.
set -euo pipefail
WINGIF_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$WINGIF_ROOT/scripts/setup.sh"
source "$WINGIF_ROOT/scripts/wine-env.sh"

"$WINGIF_ROOT/scripts/build.sh" native
(cd "$WINGIF_ROOT/build/native" && ctest --output-on-failure -j "${WINGIF_JOBS:-$(nproc)}")
# The x86 DLL's decoder path (a 32-bit bit buffer) under the sanitizers:
# the decoder's tests, the production coders against the reference ones.
cmake -S "$WINGIF_ROOT" -B "$WINGIF_ROOT/build/native-word32" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DWINGIF_LZW_WORD_BITS=32 >/dev/null
cmake --build "$WINGIF_ROOT/build/native-word32" -j "${WINGIF_JOBS:-$(nproc)}"
(cd "$WINGIF_ROOT/build/native-word32" && ctest --output-on-failure -j "${WINGIF_JOBS:-$(nproc)}" \
  -R 'coder_agreement|corpus_sweep|decode|conformance|regress|wingifx')

"$WINGIF_ROOT/scripts/build.sh" cross
wingif_prepare_prefix
# The x86 tree's tests under 32-bit Wine, then the x64 tree's under 64-bit
# Wine, each in a display of its own.
wingif_with_display ctest --test-dir "$WINGIF_ROOT/build/cross" --output-on-failure -j "${WINGIF_WINE_JOBS:-4}"
WINEPREFIX="$WINGIF_WINEPREFIX64" wingif_with_display \
  ctest --test-dir "$WINGIF_ROOT/build/cross64" --output-on-failure -j "${WINGIF_WINE_JOBS:-4}"

if [ -x "$WINGIF_ROOT/scripts/fuzz.sh" ]; then
  "$WINGIF_ROOT/scripts/fuzz.sh" --short
fi
echo "wingif: all tests passed"
