#!/usr/bin/env bash
# Makes the Debian package from a Release build of the programs alone and checks it as apt and a
# user would meet it: its files, its control fields, lintian's verdict, and the real program
# started from the unpacked package in an X server. The environment comes from CMakeLists.txt.
set -euo pipefail

# Every file the package must hold, one line each.
expected=(
    usr/bin/quorvin
    usr/bin/quorvin-cli
    usr/share/applications/org.quorvin.Quorvin.desktop
    usr/share/metainfo/org.quorvin.Quorvin.metainfo.xml
    usr/share/icons/hicolor/scalable/apps/org.quorvin.Quorvin.svg
    usr/share/icons/hicolor/16x16/apps/org.quorvin.Quorvin.png
    usr/share/icons/hicolor/22x22/apps/org.quorvin.Quorvin.png
    usr/share/icons/hicolor/24x24/apps/org.quorvin.Quorvin.png
    usr/share/icons/hicolor/32x32/apps/org.quorvin.Quorvin.png
    usr/share/icons/hicolor/48x48/apps/org.quorvin.Quorvin.png
    usr/share/icons/hicolor/64x64/apps/org.quorvin.Quorvin.png
    usr/share/icons/hicolor/128x128/apps/org.quorvin.Quorvin.png
    usr/share/icons/hicolor/256x256/apps/org.quorvin.Quorvin.png
    usr/share/man/man1/quorvin.1.gz
    usr/share/man/man1/quorvin-cli.1.gz
    usr/share/doc/quorvin/copyright
    usr/share/doc/quorvin/changelog.gz
)
# lintian warnings kept on purpose, by tag; the README says why for each.
kept_warnings=()

fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in dpkg-deb dpkg-shlibdeps lintian file readelf ldd xvfb-run xdotool; do
    command -v "$tool" >/dev/null || fail "$tool is missing (./scripts/setup.sh installs it)"
done

mkdir -p "$WORK_DIR"
build=$WORK_DIR/build
"$CMAKE" -S "$SOURCE_DIR" -B "$build" -G "$GENERATOR" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_CXX_COMPILER="$CXX_COMPILER" -DCMAKE_PREFIX_PATH="$PREFIX_PATH" \
    -DQUORVIN_BUILD_TESTS=OFF -DQUORVIN_BUILD_BENCH=OFF -DQUORVIN_SANITIZE=OFF -DQUORVIN_FUZZ=OFF \
    -DQUORVIN_HOMEPAGE="$HOMEPAGE" -DQUORVIN_AUTHOR_EMAIL="$EMAIL" >"$WORK_DIR/configure.log" ||
    { cat "$WORK_DIR/configure.log"; fail "configure"; }
rm -f "$build"/*.deb
"$CMAKE" --build "$build" --target package -j"$(nproc)" >"$WORK_DIR/build.log" 2>&1 ||
    { tail -n 40 "$WORK_DIR/build.log"; fail "cmake --build --target package"; }

arch=$(dpkg --print-architecture)
deb=$build/quorvin_${VERSION}_${arch}.deb
[ -f "$deb" ] || fail "no $deb; made: $(ls "$build"/*.deb 2>/dev/null)"
echo "package: $deb"

# Files.
listing=$(dpkg-deb -c "$deb")
echo "$listing"
paths=$(awk '{ sub(/^\.\//, "", $6); print $6 }' <<<"$listing")
for file in "${expected[@]}"; do
    grep -qxF "$file" <<<"$paths" || fail "not in the package: $file"
done
while read -r mode owner _ _ _ path _; do
    [ "$owner" = root/root ] || fail "$path belongs to $owner"
    case $path in
    ./ | ./usr/*) ;;
    *) fail "outside /usr: $path" ;;
    esac
    for forbidden in "${SOURCE_DIR#/}" "${WORK_DIR#/}" _CPack_Packages CMakeFiles; do
        [[ $path != *"$forbidden"* ]] || fail "from the build: $path"
    done
    [[ $mode == d* || $mode == -rw-r--r-- || $mode == -rwxr-xr-x ]] || fail "mode $mode of $path"
done <<<"$listing"

# Control fields.
field() { dpkg-deb -f "$deb" "$1"; }
dpkg-deb -f "$deb"
[ "$(field Package)" = quorvin ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$VERSION" ] || fail "Version is '$(field Version)', the project's is $VERSION"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
[[ $(field Maintainer) == ?*" <$EMAIL>" ]] || fail "Maintainer is '$(field Maintainer)'"
[ "$(field Homepage)" = "$HOMEPAGE" ] || fail "Homepage is '$(field Homepage)'"
[ -n "$(field Section)" ] || fail "no Section"
description=$(field Description)
[ -n "$(head -n 1 <<<"$description")" ] || fail "no short description"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "no long description"
depends=$(field Depends)
# dpkg-shlibdeps writes each library's package with the lowest version the binaries need.
for package in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6multimedia6 libgme0; do
    grep -qE "^$package \(>= [^)]+\)$" <<<"${depends//, /$'\n'}" || fail "Depends lacks $package: $depends"
done

# lintian: no error, and no warning but the kept ones.
status=0
report=$(lintian --tag-display-limit 0 "$deb" 2>&1) || status=$?
report=$(grep -v '^running with root privileges' <<<"$report" || true)
echo "lintian: ${report:-(nothing)}"
[ "$status" -eq 0 ] || fail "lintian exit status $status"
! grep -q '^E: ' <<<"$report" || fail "lintian errors"
while read -r level _ tag _; do
    [ "$level" = W: ] || continue
    [[ " ${kept_warnings[*]} " == *" $tag "* ]] || fail "lintian warning not kept in the README: $tag"
done <<<"$report"

# The unpacked package: Release programs that take Qt from the system.
root=$WORK_DIR/root
rm -rf "$root"
dpkg -x "$deb" "$root"
latest=$(zcat "$root/usr/share/doc/quorvin/changelog.gz" | sed -n 1p)
[[ $latest == "quorvin ($VERSION) "* ]] || fail "the changelog's latest entry is '$latest', not $VERSION"
unset LD_LIBRARY_PATH
for program in "$root"/usr/bin/*; do
    [[ $(file "$program") == *", stripped"* ]] || fail "not stripped: $program"
    dynamic=$(readelf -d "$program")
    ! grep -qE '\((RPATH|RUNPATH)\)' <<<"$dynamic" || fail "run path in $program: $(grep -E 'R(UN)?PATH' <<<"$dynamic")"
    ! grep -qE 'lib(a|ub|t|l)san' <<<"$dynamic" || fail "sanitizer runtime in $program"
    libraries=$(ldd "$program")
    [[ $libraries != *"not found"* ]] || fail "libraries not found for $program: $libraries"
done
# The command-line program links the core only: no window, no sound.
cli_libraries=$(ldd "$root/usr/bin/quorvin-cli")
! grep -qE 'libQt6(Gui|Widgets|Multimedia)|libgme' <<<"$cli_libraries" || fail "quorvin-cli links more than the core: $cli_libraries"
# The command-line program needs no display.
version=$("$root/usr/bin/quorvin-cli" --version) || fail "quorvin-cli --version exit status $?"
[ "$version" = "quorvin-cli $VERSION" ] || fail "quorvin-cli --version says '$version'"
xvfb-run -a -s "-screen 0 1280x1024x24" bash "$E2E" "$root/usr/bin/quorvin" first_start
echo "ok: package"
