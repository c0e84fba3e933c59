# Sourced by the scripts: a Wine prefix of the project's own, prepared
# once, with crash dialogs off and no window manager waits.
: "${WINGIF_ROOT:?}"
export WINEPREFIX="${WINEPREFIX:-$WINGIF_ROOT/build/wineprefix}"
# The x64 programs run in a win64 prefix of their own.
export WINGIF_WINEPREFIX64="${WINGIF_WINEPREFIX64:-$WINGIF_ROOT/build/wineprefix64}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

# Prepares both prefixes: WINEPREFIX (32-bit programs) and
# WINGIF_WINEPREFIX64 (win64, for the x64 tree).
wingif_prepare_prefix() {
  WINEARCH=win32 wingif_prepare_one_prefix "$WINEPREFIX"
  WINEARCH=win64 wingif_prepare_one_prefix "$WINGIF_WINEPREFIX64"
}

# Prepares the prefix $1 for the architecture in WINEARCH (win32 or win64).
wingif_prepare_one_prefix() {
  local prefix="$1"
  if [ ! -f "$prefix/.wingif-ready" ]; then
    mkdir -p "$prefix"
    # Headless creation is several times faster than under Xvfb.
    WINEPREFIX="$prefix" DISPLAY= wineboot -i >/dev/null 2>&1 || true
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
    WINEPREFIX="$prefix" DISPLAY= wine regedit /S "$reg" >/dev/null 2>&1 || true
    rm -f "$reg"
    WINEPREFIX="$prefix" wineserver -w >/dev/null 2>&1 || true
    touch "$prefix/.wingif-ready"
  fi
}

# Runs "$@" inside a display of its own with a warm wine server for
# WINEPREFIX that ends with it. One prefix per display: two prefixes'
# clipboard managers on one display take each other's clipboard data.
wingif_with_display() {
  local screen="${WINGIF_SCREEN:-1024x768x24}"
  xvfb-run -a -s "-screen 0 $screen" bash -c '
    wineserver -p >/dev/null 2>&1 </dev/null
    wine wineboot >/dev/null 2>&1 </dev/null
    "$@"; rc=$?
    wineserver -k >/dev/null 2>&1 </dev/null
    exit $rc' wingif "$@"
}
