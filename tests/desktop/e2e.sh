#!/usr/bin/env bash
# Starts the real program in the X server that xvfb-run made, as a user would, and checks what
# it leaves in its settings file.  Usage: e2e.sh <quorvin binary> <case>
set -euo pipefail
program=$1
case=$2
command -v xdotool >/dev/null || exit 77

work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME/Tamsel" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
settings=$XDG_CONFIG_HOME/Tamsel/Brisko.conf
unset QT_QPA_PLATFORM
pid=

fail() { echo "FAIL: $*" >&2; [ -f "$settings" ] && cat "$settings" >&2; exit 1; }

start() {
    "$program" >"$work/out.log" 2>&1 &
    pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorvin$' | head -n 1) || fail "no window"
}

# Lets the program take in its window and then closes it with the Escape key.
press_escape() {
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove $((X + WIDTH - 20)) $((Y + HEIGHT - 60)) click 1
    sleep 0.3
    xdotool key Escape
    wait_exit
}

wait_exit() {
    for _ in $(seq 100); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill -0 "$pid" 2>/dev/null && fail "still running after Escape"
    wait "$pid" || fail "exit status $? ($(cat "$work/out.log"))"
    pid=
}

value() { sed -n "s/^$1=//p" "$settings"; }

expect() {
    [ "$(value "$1")" = "$2" ] || fail "$1 is '$(value "$1")', expected '$2'"
}

geometry_is() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    [ "$X,$Y,$WIDTH,$HEIGHT" = "$1" ] || fail "window at $X,$Y size ${WIDTH}x$HEIGHT, expected $1"
}

case $case in
first_start)
    start
    # 500, 500, 5000 and 4000 twips at 96 dpi; no window manager, so no frame.
    geometry_is "33,33,333,267"
    press_escape
    expect Format "%T %F.nsf"
    expect ConfirmRename False
    expect Left 500
    expect Top 500
    expect Width 5000
    expect Height 4000
    expect WindowState 0
    [ -n "$(value Columns)" ] || fail "no Columns"
    [ -n "$(value LastDir)" ] || fail "no LastDir"
    ;;
round_trip)
    printf '[General]\nLeft=1500\nTop=1200\nWidth=9000\nHeight=6000\nColumns=2400\nFormat=%%A - %%T.nsf\n' >"$settings"
    start
    geometry_is "100,80,600,400"
    press_escape
    expect Left 1500
    expect Top 1200
    expect Width 9000
    expect Height 6000
    expect Columns 2400
    expect Format "%A - %T.nsf"
    start
    geometry_is "100,80,600,400"
    press_escape
    ;;
maximised)
    printf '[General]\nLeft=1500\nTop=1200\nWidth=9000\nHeight=6000\nWindowState=2\n' >"$settings"
    start
    press_escape
    expect WindowState 2
    expect Left 1500
    expect Width 9000
    ;;
garbage_settings)
    printf '[General]\nLeft=abc\nTop=1e999\nWidth=\nHeight=nan\nColumns=x\nWindowState=7\nConfirmRename=yes\nLastDir=/no/such/folder\n\x01\xff=\xfe\n' >"$settings"
    start
    geometry_is "33,33,333,267"
    press_escape
    expect Left 500
    expect Top 500
    expect WindowState 0
    expect ConfirmRename False
    ;;
folder_settings)
    # A folder where the settings file belongs: defaults at start, and nothing saved at exit.
    mkdir -p "$settings"
    start
    geometry_is "33,33,333,267"
    press_escape
    [ -d "$settings" ] || fail "the folder was replaced"
    grep -q "could not be saved" "$work/out.log" || fail "the failed save was not reported"
    ;;
about_dialog)
    start
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The About button is the last of the toolbar's buttons; the settings dialog that the
    # button before it opens is closed again on the way.
    found=
    for x in $(seq 120 4 260); do
        xdotool mousemove $((X + x)) $((Y + 12)) click 1
        sleep 0.4
        if xdotool search --onlyvisible --name '^Settings$' >/dev/null 2>&1; then
            xdotool key Escape
            sleep 0.4
            continue
        fi
        # The dialog has no title to search for: it is the program's other big window (a
        # tool tip is a window of the program too, but one line high).
        for id in $(xdotool search --onlyvisible --class quorvin); do
            [ "$id" = "$window" ] && continue
            eval "$(xdotool getwindowgeometry --shell "$id")"
            if [ "$HEIGHT" -gt 100 ]; then found=$id; fi
        done
        [ -n "$found" ] && break
        eval "$(xdotool getwindowgeometry --shell "$window")"
    done
    [ -n "$found" ] || fail "no about dialog"
    # Blank, not the program's name that the window system puts in place of an empty title.
    name=$(xdotool getwindowname "$found")
    [ -z "${name//[[:space:]]/}" ] || fail "the about dialog's title bar reads '$name'"
    xdotool key Escape
    sleep 0.5
    press_escape
    ;;
off_screen_bounds)
    # Bounds on no screen come onto the screen's area, whole, and are saved from there.
    printf '[General]\nLeft=40000\nTop=40000\nWidth=5000\nHeight=4000\n' >"$settings"
    start
    geometry_is "947,757,333,267"
    press_escape
    expect Left 14205
    expect Top 11355
    expect Width 5000
    expect Height 4000
    ;;
huge_bounds)
    # Past any number of pixels: cut to the screen, with no overflow on the way.
    printf '[General]\nLeft=20000000000\nTop=500\nWidth=20000000000\nHeight=4000\n' >"$settings"
    start
    geometry_is "0,33,1280,267"
    press_escape
    expect Left 0
    expect Width 19200
    printf '[General]\nLeft=500\nTop=500\nWidth=491505\nHeight=491505\n' >"$settings"
    start
    geometry_is "0,0,1280,1024"
    press_escape
    expect Width 19200
    expect Height 15360
    printf '[General]\nWidth=0\nHeight=-1\n' >"$settings"
    start
    geometry_is "33,33,333,267"
    press_escape
    ;;
fifo_settings)
    # A pipe where the settings file belongs: the start does not wait on it, nothing is written.
    mkfifo "$settings"
    start
    geometry_is "33,33,333,267"
    press_escape
    [ -p "$settings" ] || fail "the pipe was replaced"
    ;;
*)
    fail "unknown case $case"
    ;;
esac
echo "ok: $case"
