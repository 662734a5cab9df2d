#!/usr/bin/env bash
# Cross-compiles the Windows branch of the native file layer with its test program and runs that
# under Wine, with a prefix and a home folder of its own that go when it ends: nothing of the
# user's is read or written. The environment comes from CMakeLists.txt.
set -euo pipefail

fail() { echo "FAIL: $*" >&2; exit 1; }

exe=$WORK_DIR/tst_nativefs_windows.exe
# Static, so that Wine needs none of MinGW's DLLs.
flags=(-std=c++17 -static -O2 -Wall -Wextra -Wpedantic)
[ "$WERROR" = 1 ] && flags+=(-Werror)
mkdir -p "$WORK_DIR"
"$CXX_WINDOWS" "${flags[@]}" -I"$SOURCE_DIR/src" "$SOURCE_DIR/src/util/nativefs.cpp" "$SOURCE_DIR/src/util/nativefs_win.cpp" \
    "$SOURCE_DIR/tests/windows/tst_nativefs_windows.cpp" -o "$exe" || fail "cross-compiling the test"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quorvin-wine.XXXXXX")
cleanup() {
    "$WINESERVER" -k 2>/dev/null || true
    "$WINESERVER" -w 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
export WINEPREFIX=$scratch/prefix
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share \
    XDG_CACHE_HOME=$scratch/home/.cache
export WINEDEBUG=-all
# No menu entries or file types for the desktop, no offer to fetch Mono or Gecko, no window.
export WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree=d;mshtml=d"
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"

# The first start makes the prefix and says so at length; only a failure shows it.
"$WINE" wineboot -i >"$scratch/wineboot.log" 2>&1 || { cat "$scratch/wineboot.log" >&2; fail "wineboot -i"; }
"$WINE" "$exe"
