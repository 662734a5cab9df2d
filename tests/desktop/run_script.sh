#!/usr/bin/env bash
# Runs scripts/run.sh in a copy of the tree whose setup script, cmake and program only record
# how they were called, and checks what it asks of them.  Usage: run_script.sh <source folder>
set -euo pipefail
source_dir=$1

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
log=$work/calls.log
mkdir -p "$tree/scripts" "$work/bin"
cp "$source_dir/scripts/run.sh" "$tree/scripts/"
cat >"$tree/scripts/setup.sh" <<STUB
#!/usr/bin/env bash
echo "setup \$*" >>"$log"
STUB
# Configuring leaves what a real configure leaves last; building leaves the program.
cat >"$work/bin/cmake" <<STUB
#!/usr/bin/env bash
echo "cmake \$*" >>"$log"
if [ "\$1" = "-S" ]; then
    mkdir -p "$tree/build-run/CMakeFiles" && touch "$tree/build-run/CMakeFiles/TargetDirectories.txt"
else
    mkdir -p "$tree/build-run/bin"
    printf '#!/usr/bin/env bash\necho "quorvin \$*" >>"$log"\n' >"$tree/build-run/bin/quorvin"
    chmod +x "$tree/build-run/bin/quorvin"
fi
STUB
chmod +x "$tree/scripts/"*.sh "$work/bin/cmake"
export PATH=$work/bin:$PATH

fail() { echo "FAIL: $*" >&2; [ -f "$log" ] && cat "$log" >&2; exit 1; }

# No display: one line, a failure status, and nothing installed or built.
status=0
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$tree/scripts/run.sh" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -ne 0 ] || fail "no display, yet exit status 0"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "expected one line, got: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "printed on stdout: $(cat "$work/out")"
[ ! -e "$log" ] || fail "installed or built without a display"
[ ! -e "$tree/build-run" ] || fail "made a build folder without a display"

# First start: the run profile, a program-only release configure, the program's target.
DISPLAY=:99 "$tree/scripts/run.sh" || fail "first start: exit status $?"
grep -qx "setup --run" "$log" || fail "setup not asked for the run profile"
configure=$(grep -- "^cmake -S" "$log") || fail "no configure"
for option in -DCMAKE_BUILD_TYPE=Release -DQUORVIN_BUILD_TESTS=OFF -DQUORVIN_BUILD_BENCH=OFF; do
    grep -q -- " $option" <<<"$configure" || fail "configure without $option"
done
grep -q -- "-B build-run" <<<"$configure" || fail "configure outside build-run"
grep -q -- "^cmake --build build-run .*--target quorvin" "$log" || fail "did not build the program alone"
grep -qx "quorvin " "$log" || fail "did not start the program"

# Next start: the same build folder, no second configure.
: >"$log"
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$tree/scripts/run.sh" || fail "second start: exit status $?"
! grep -q -- "^cmake -S" "$log" || fail "configured again"
grep -q -- "^cmake --build build-run" "$log" || fail "second start did not build"
grep -qx "quorvin " "$log" || fail "second start did not start the program"
echo "ok"
