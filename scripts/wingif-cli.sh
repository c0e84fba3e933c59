#!/usr/bin/env bash
# Runs wingif-cli.exe under Wine for Linux users (builds it first if needed).
set -euo pipefail
WINGIF_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
source "$WINGIF_ROOT/scripts/wine-env.sh"
cli="$WINGIF_ROOT/build/cross/bin/wingif-cli.exe"
if [ ! -f "$cli" ]; then
  "$WINGIF_ROOT/scripts/setup.sh"
  "$WINGIF_ROOT/scripts/build.sh" cross >/dev/null
fi
wingif_prepare_prefix
# The clipboard commands need a display; use the caller's or a private one.
if [ -n "${DISPLAY:-}" ]; then
  exec wine "$cli" "$@"
fi
wingif_with_display wine "$cli" "$@"
