#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need. As root it
# installs what is missing; otherwise it prints the apt line and fails.
set -euo pipefail

packages=(
  cmake ninja-build googletest clang llvm lld libclang-rt-14-dev
  g++-mingw-w64-i686-posix mingw-w64-i686-dev binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev binutils-mingw-w64-x86-64
  wine wine32:i386 wine64 xvfb xauth x11-utils imagemagick
  libgif-dev giflib-tools libstb-dev libcgif-dev libbenchmark-dev python3-pil
  chromium libgdk-pixbuf-2.0-dev libssl-dev pkg-config
)

missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

line="dpkg --add-architecture i386 && apt-get update && apt-get install -y --no-install-recommends ${missing[*]}"
if [ "$(id -u)" -ne 0 ]; then
  echo "wingif: missing packages; run as root:" >&2
  echo "  $line" >&2
  exit 1
fi
echo "wingif: installing ${missing[*]}" >&2
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
