#!/usr/bin/env bash
# Plays a file in the real program, in the X server that xvfb-run made, into a PulseAudio server
# of the test's own with a null sink, and checks what came out of the sink's monitor: the tone at
# its pitch, no gap while the window's thread is blocked for 500 ms, silence after Stop. Without
# a server, the one message that says so.
# Usage: sound_e2e.sh <quorvin binary> <make_tune binary> sound|no_sound
set -euo pipefail
program=$1
make_tune=$2
case=$3
for tool in xdotool pulseaudio pactl parec sox; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is missing (./scripts/setup.sh installs it)"; exit 77; }
done

work=$(mktemp -d)
pid=
server=
zeros=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    [ -n "$zeros" ] && kill "$zeros" 2>/dev/null || true
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export HOME=$work/home XDG_CONFIG_HOME=$work/home/config XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# Never another server of the machine, and never one started behind the test's back.
export PULSE_SERVER=unix:$XDG_RUNTIME_DIR/pulse/native PULSE_CLIENTCONFIG=$work/client.conf
printf 'autospawn = no\n' >"$PULSE_CLIENTCONFIG"
unset QT_QPA_PLATFORM

fail() {
    echo "FAIL: $*" >&2
    [ -f "$work/out.log" ] && sed 's/^/program: /' "$work/out.log" >&2
    [ -f "$work/pulse.log" ] && tail -n 20 "$work/pulse.log" | sed 's/^/pulseaudio: /' >&2
    exit 1
}

start_server() {
    # -n: no default configuration (no hardware, no session bus); as root, PulseAudio wants this
    # or --system, and only this keeps the server private to the test.
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --disallow-exit \
        -L module-native-protocol-unix -L "module-null-sink sink_name=quorvin_test rate=44100" \
        --log-target=stderr >"$work/pulse.log" 2>&1 &
    server=$!
    for _ in $(seq 100); do
        pactl info >/dev/null 2>&1 && return
        kill -0 "$server" 2>/dev/null || fail "the PulseAudio server ended"
        sleep 0.1
    done
    fail "the PulseAudio server did not answer"
}

# A stream of zeros of the test's own keeps the null sink running, so that its monitor delivers
# silence when the program plays nothing (an idle sink delivers nothing at all).
keep_sink_running() {
    pacat -p --raw --format=s16le --rate=44100 --channels=2 </dev/zero &
    zeros=$!
}

start_program() {
    QUORVIN_TEST_STALL_MS=500 "$program" >"$work/out.log" 2>&1 &
    pid=$!
    window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quorvin$' | head -n 1) || fail "no window"
    sleep 1
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # Into the list, then its Insert key: the file dialog, the fixture's path typed in.
    xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2)) click 1
    sleep 0.3
    xdotool key Insert
    timeout 10 xdotool search --sync --onlyvisible --name '^Add NSF Files$' >/dev/null || fail "no file dialog"
    sleep 0.5
    xdotool type --delay 10 "$work/tone.nsf"
    xdotool key Return
    sleep 1
    # The first row gets the focus frame.
    xdotool key Down
    sleep 0.3
}

# Records $2 seconds of the sink's monitor into $1. The recorder is stopped by its pipe closing
# after exactly that much: ended by a signal, it would lose what it had not yet written out.
record() {
    timeout $(($2 + 10)) bash -c "parec -d quorvin_test.monitor --raw --format=s16le --rate=44100 --channels=2 \
        --latency-msec=20 | head -c $(($2 * 44100 * 4))" >"$1" || true
}

# Reads the left channel of a recording with sox: "frames peak pitch longest_flat_run".
measure() {
    sox -t raw -r 44100 -e signed -b 16 -c 2 "$1" -t dat - | awk '
        /^;/ { next }
        { v = $2 * 32768; s[n++] = v; sum += v; if (v > peak) peak = v; if (-v > peak) peak = -v }
        END {
            if (n == 0) { print 0, 0, 0, 0; exit }
            mean = sum / n; first = -1; periods = -1; run = 0; flat = 0
            for (i = 1; i < n; i++) {
                if (s[i - 1] < mean && s[i] >= mean) { if (first < 0) first = i; last = i; periods++ }
                run = (s[i] == s[i - 1]) ? run + 1 : 0; if (run > flat) flat = run
            }
            hz = periods > 0 ? periods * 44100 / (last - first) : 0
            printf "%d %d %.3f %d\n", n, peak, hz, flat
        }'
}

"$make_tune" "$work/tone.nsf" 253 >"$work/expected_hz" || fail "no fixture"
expected=$(cat "$work/expected_hz")

case $case in
sound)
    start_server
    keep_sink_running
    start_program
    xdotool key space
    sleep 0.3
    # Three seconds of play; the window's thread sleeps 500 ms from one second after the start.
    record "$work/playing.raw" 3
    grep -q "sleeps 500 ms" "$work/out.log" || fail "the window's thread was not blocked"
    read -r frames peak hz flat < <(measure "$work/playing.raw")
    echo "playing: $frames frames, peak $peak, $hz Hz (expected $expected), longest flat run $flat frames"
    [ "$frames" -eq 132300 ] || fail "only $frames frames recorded"
    [ "$peak" -ge 1000 ] || fail "no sound (peak $peak)"
    awk -v h="$hz" -v e="$expected" 'BEGIN { exit !(h >= e * 0.99 && h <= e * 1.01) }' ||
        fail "the tone is at $hz Hz, expected $expected Hz"
    # A gap shows as a run of equal samples; the tone has none longer than a few.
    [ "$flat" -le 441 ] || fail "a gap of $flat frames in the sound"
    ! grep -q "ran out of samples" "$work/out.log" || fail "the sound output ran dry while playing"

    xdotool key space
    sleep 0.5
    record "$work/stopped.raw" 1
    read -r frames peak hz flat < <(measure "$work/stopped.raw")
    echo "stopped: $frames frames, peak $peak"
    [ "$frames" -eq 44100 ] || fail "only $frames frames recorded after Stop"
    [ "$peak" -le 16 ] || fail "not silent after Stop (peak $peak)"
    ;;
no_sound)
    start_program
    xdotool key space
    box=$(timeout 10 xdotool search --sync --onlyvisible --name '^Error$' | head -n 1) || fail "no message"
    xdotool key Return
    sleep 0.5
    ! xdotool search --onlyvisible --name '^Error$' >/dev/null 2>&1 || fail "a second message"
    ;;
*)
    fail "unknown case $case"
    ;;
esac

eval "$(xdotool getwindowgeometry --shell "$window")"
xdotool mousemove $((X + WIDTH - 20)) $((Y + HEIGHT - 60)) click 1
sleep 0.3
xdotool key Escape
for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$pid" 2>/dev/null && fail "still running after Escape"
wait "$pid" || fail "exit status $?"
pid=
echo "ok: $case"
