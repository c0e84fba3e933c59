# Sourced by the scripts: a Wine prefix of the project's own, prepared
# once, with crash dialogs off and no window manager waits.
: "${WINGIF_ROOT:?}"
export WINEPREFIX="${WINEPREFIX:-$WINGIF_ROOT/build/wineprefix}"
# The x64 programs run in a win64 prefix of their own.
export WINGIF_WINEPREFIX64="${WINGIF_WINEPREFIX64:-$WINGIF_ROOT/build/wineprefix64}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

wingif_prepare_prefix() {
  if [ ! -f "$WINEPREFIX/.wingif-ready" ]; then
    mkdir -p "$WINEPREFIX"
    # Headless creation is several times faster than under Xvfb.
    DISPLAY= wineboot -i >/dev/null 2>&1 || true
    local reg
    reg=$(mktemp --suffix=.reg)
    cat > "$reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\WineDbg]
"ShowCrashDialog"=dword:00000000

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"
"Decorated"="N"
REG
    DISPLAY= wine regedit /S "$reg" >/dev/null 2>&1 || true
    rm -f "$reg"
    wineserver -w >/dev/null 2>&1 || true
    touch "$WINEPREFIX/.wingif-ready"
  fi
}

# Runs "$@" inside a display with a warm wine server that ends with it.
wingif_with_display() {
  local screen="${WINGIF_SCREEN:-1024x768x24}"
  xvfb-run -a -s "-screen 0 $screen" bash -c '
    wineserver -p >/dev/null 2>&1 </dev/null
    wine wineboot >/dev/null 2>&1 </dev/null
    "$@"; rc=$?
    wineserver -k >/dev/null 2>&1 </dev/null
    exit $rc' wingif "$@"
}
