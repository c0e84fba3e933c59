#!/usr/bin/env bash
# Configures and builds one tree: native | cross.
set -euo pipefail
WINGIF_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$WINGIF_ROOT/scripts/wine-env.sh"
tree="${1:?native or cross}"
jobs="${WINGIF_JOBS:-$(nproc)}"
case "$tree" in
  native)
    cmake -S "$WINGIF_ROOT" -B "$WINGIF_ROOT/build/native" -G Ninja \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ ${WINGIF_CMAKE_ARGS:-} >/dev/null
    cmake --build "$WINGIF_ROOT/build/native" -j "$jobs"
    ;;
  cross)
    cmake -S "$WINGIF_ROOT" -B "$WINGIF_ROOT/build/cross" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$WINGIF_ROOT/cmake/toolchain-i686-mingw32.cmake" \
      -DWINGIF_WINEPREFIX="$WINEPREFIX" ${WINGIF_CMAKE_ARGS:-} >/dev/null
    cmake --build "$WINGIF_ROOT/build/cross" -j "$jobs"
    ;;
  *) echo "usage: $0 native|cross" >&2; exit 2 ;;
esac
