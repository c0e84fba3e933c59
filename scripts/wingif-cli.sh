#!/usr/bin/env bash
# Runs wingif-cli.exe under Wine for Linux users (builds it first if needed).
#
#   scripts/wingif-cli.sh COMMAND ARGS...   one call of the tool
#   scripts/wingif-cli.sh stop              ends the session below
#
# The first call starts a session that later calls share: a private Xvfb
# display (unless DISPLAY is set), a persistent wineserver for a Wine
# prefix of the tool's own, and wingif-session-keeper.exe, which holds the
# desktop (and with it explorer, which keeps the clipboard's data) between
# calls. So the clipboard outlives a call (copy, then paste, works as two
# commands) and a call costs a warm server's start, not a cold one's.
# WINGIF_ARCH=x64 runs the x64 build in a win64 prefix.
set -euo pipefail
WINGIF_ROOT="$(cd "$(dirname "$0")/.." && pwd)"
arch="${WINGIF_ARCH:-x86}"
case "$arch" in
  x86) tree=cross; export WINEARCH=win32 ;;
  x64) tree=cross64; export WINEARCH=win64 ;;
  *) echo "wingif-cli.sh: WINGIF_ARCH is x86 or x64" >&2; exit 2 ;;
esac
session="$WINGIF_ROOT/build/cli-session-$arch"
export WINEPREFIX="$session/prefix"
source "$WINGIF_ROOT/scripts/wine-env.sh"

xvfb_alive() {
  [ -f "$session/xvfb.pid" ] && kill -0 "$(cat "$session/xvfb.pid")" 2>/dev/null
}

if [ "${1:-}" = stop ]; then
  if [ -f "$session/display" ]; then
    DISPLAY="$(cat "$session/display")" wineserver -k >/dev/null 2>&1 || true
  fi
  if xvfb_alive; then kill "$(cat "$session/xvfb.pid")"; fi
  rm -f "$session/xvfb.pid" "$session/display" "$session/started" "$session/keeper.pid"
  exit 0
fi

cli="$WINGIF_ROOT/build/$tree/bin/wingif-cli.exe"
keeper="$WINGIF_ROOT/build/$tree/bin/wingif-session-keeper.exe"
if [ ! -f "$cli" ] || [ ! -f "$keeper" ]; then
  "$WINGIF_ROOT/scripts/setup.sh" >&2
  "$WINGIF_ROOT/scripts/build.sh" cross >/dev/null
fi

mkdir -p "$session"
if [ -n "${DISPLAY:-}" ] && ! xvfb_alive; then
  echo "$DISPLAY" > "$session/display"
elif ! xvfb_alive; then
  # -displayfd picks a free display number and writes it once it listens.
  rm -f "$session/display"
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$session/display.new" \
    >/dev/null 2>&1 </dev/null &
  echo $! > "$session/xvfb.pid"
  for _ in $(seq 100); do [ -s "$session/display.new" ] && break; sleep 0.05; done
  echo ":$(tr -dc 0-9 < "$session/display.new")" > "$session/display"
  rm -f "$session/display.new"
fi
export DISPLAY="$(cat "$session/display")"
if [ ! -f "$WINEPREFIX/.wingif-ready" ]; then
  wingif_prepare_one_prefix "$WINEPREFIX"
fi
# Start the session's server and desktop (explorer, which keeps the
# clipboard) once; both stay until "stop".
keeper_alive() {
  [ -f "$session/keeper.pid" ] && kill -0 "$(cat "$session/keeper.pid")" 2>/dev/null
}
if [ "$(cat "$session/started" 2>/dev/null)" != "$DISPLAY" ] || ! keeper_alive; then
  wineserver -p >/dev/null 2>&1 </dev/null || true
  wine wineboot >/dev/null 2>&1 </dev/null || true
  setsid wine "$keeper" >/dev/null 2>&1 </dev/null &
  echo $! > "$session/keeper.pid"
  echo "$DISPLAY" > "$session/started"
fi
exec wine "$cli" "$@"
