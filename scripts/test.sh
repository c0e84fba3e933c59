#!/usr/bin/env bash
# Builds both trees and runs every test: the native tree under ASan/UBSan,
# the DLL's tests under Wine inside Xvfb, and short fuzz runs.
set -euo pipefail
WINGIF_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
"$WINGIF_ROOT/scripts/setup.sh"
source "$WINGIF_ROOT/scripts/wine-env.sh"

"$WINGIF_ROOT/scripts/build.sh" native
(cd "$WINGIF_ROOT/build/native" && ctest --output-on-failure -j "${WINGIF_JOBS:-$(nproc)}")

"$WINGIF_ROOT/scripts/build.sh" cross
wingif_prepare_prefix
wingif_with_display ctest --test-dir "$WINGIF_ROOT/build/cross" --output-on-failure -j "${WINGIF_WINE_JOBS:-4}"

if [ -x "$WINGIF_ROOT/scripts/fuzz.sh" ]; then
  "$WINGIF_ROOT/scripts/fuzz.sh" --short
fi
echo "wingif: all tests passed"
