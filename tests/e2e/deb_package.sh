#!/usr/bin/env bash
# Builds the Debian package from the build folder and checks what it holds,
# what it depends on, and that the packaged panel starts and saves its port.
# Usage: deb_package.sh CPACK BUILD-FOLDER
set -euo pipefail
cpack="$1"
build="$2"
work="$(mktemp -d)"
panel_pid=""
cleanup() {
    [ -n "$panel_pid" ] && kill -KILL "$panel_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB -B "$work/out" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack -G DEB did not build the package"; }
debs=("$work"/out/lumivarde_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one lumivarde_*.deb, got: ${debs[*]}"
deb="${debs[0]}"
echo "package: $(basename "$deb")"

contents="$(dpkg-deb -c "$deb" | awk '{print $NF}')"
for path in ./usr/bin/lumivarde ./usr/bin/lumivarde-board \
    ./usr/share/applications/lumivarde.desktop \
    ./usr/share/icons/hicolor/scalable/apps/lumivarde.svg \
    ./usr/share/metainfo/lumivarde.metainfo.xml; do
    grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
# Only the two programs go to bin: no test programs.
bins="$(grep '^\./usr/bin/.' <<<"$contents" | sort | tr '\n' ' ')"
[ "$bins" = "./usr/bin/lumivarde ./usr/bin/lumivarde-board " ] || fail "unexpected programs: $bins"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
for pkg in libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
    grep -qE "(^|, )$pkg( |,|$)" <<<"$depends" || fail "Depends lacks $pkg"
done

dpkg-deb -x "$deb" "$work/root"
for bin in lumivarde lumivarde-board; do
    ! ldd "$work/root/usr/bin/$bin" | grep -q 'not found' || fail "$bin links a library that is not there"
done
if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$work/root/usr/share/applications/lumivarde.desktop" || fail "desktop entry"
fi
if command -v appstreamcli >/dev/null; then
    # Warnings (the id is not reverse-DNS) are accepted; errors are not.
    report="$(appstreamcli validate --no-net "$work/root/usr/share/metainfo/lumivarde.metainfo.xml" 2>&1 || true)"
    ! grep -q '^E:' <<<"$report" || { echo "$report" >&2; fail "metainfo"; }
fi
"$work/root/usr/bin/lumivarde-board" --version | grep -q '^lumivarde-board ' || fail "lumivarde-board --version"

# The packaged panel starts (offscreen) and writes its settings file when told to end.
mkdir "$work/run"
(cd "$work/run" && QT_QPA_PLATFORM=offscreen exec "$work/root/usr/bin/lumivarde") &
panel_pid=$!
sleep 3 # past the start-up DTR pulse
kill -0 "$panel_pid" 2>/dev/null || fail "the packaged panel did not stay up"
kill -TERM "$panel_pid"
rc=0
wait "$panel_pid" || rc=$?
panel_pid=""
[ "$rc" -eq 0 ] || fail "the packaged panel ended with $rc"
[ "$(od -An -c "$work/run/Lumivarde.ini" | tr -s ' ')" = " 2 \r \n" ] || fail "Lumivarde.ini: $(od -c "$work/run/Lumivarde.ini")"
echo "package ok"
