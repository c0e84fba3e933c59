#!/usr/bin/env bash
# Configures and builds: native (one tree) | cross (the x86 and x64 trees).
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
    # One tree per architecture: build/cross (x86) and build/cross64 (x64).
    # The x86 tree's package takes the x64 tree's install in as well; the
    # x64 tree's tests compare its corpus rasters with the x86 tree's.
    cmake -S "$WINGIF_ROOT" -B "$WINGIF_ROOT/build/cross64" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$WINGIF_ROOT/cmake/toolchain-x86_64-mingw32.cmake" \
      -DWINGIF_WINEPREFIX="$WINGIF_WINEPREFIX64" -DWINGIF_X86_TREE="$WINGIF_ROOT/build/cross" ${WINGIF_CMAKE_ARGS:-} >/dev/null
    cmake -S "$WINGIF_ROOT" -B "$WINGIF_ROOT/build/cross" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$WINGIF_ROOT/cmake/toolchain-i686-mingw32.cmake" \
      -DWINGIF_WINEPREFIX="$WINEPREFIX" -DWINGIF_WINEPREFIX64="$WINGIF_WINEPREFIX64" \
      -DWINGIF_X64_TREE="$WINGIF_ROOT/build/cross64" ${WINGIF_CMAKE_ARGS:-} >/dev/null
    cmake --build "$WINGIF_ROOT/build/cross64" -j "$jobs"
    cmake --build "$WINGIF_ROOT/build/cross" -j "$jobs"
    ;;
  *) echo "usage: $0 native|cross" >&2; exit 2 ;;
esac
