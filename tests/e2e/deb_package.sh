#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build folder and checks what it holds,
# what it depends on, and that the packaged panel starts and saves its port.
# Usage: deb_package.sh CPACK BUILD-FOLDER [ARCHITECTURE]
set -euo pipefail
cpack="$1"
build="$2"
arch="${3:-$(dpkg --print-architecture)}"
work="$(mktemp -d)"
source "$(dirname "${BASH_SOURCE[0]}")/../support/children.sh"
panel_pid=""
cleanup() {
    [ -n "$panel_pid" ] && running_child "$panel_pid" && kill -KILL "$panel_pid" 2>/dev/null || true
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
    ./usr/share/applications/org.example.lumivarde.desktop \
    ./usr/share/icons/hicolor/scalable/apps/lumivarde.svg \
    ./usr/share/metainfo/org.example.lumivarde.metainfo.xml \
    ./usr/share/man/man1/lumivarde.1.gz ./usr/share/man/man1/lumivarde-board.1.gz \
    ./usr/share/doc/lumivarde/copyright ./usr/share/doc/lumivarde/changelog.gz \
    ./usr/lib/systemd/user/lumivarde-beacon.service; do
    grep -qxF "$path" <<<"$contents" || fail "$path is not in the package"
done
# The guide as the source has it, with the front page it links to.
source_dir="$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")"
[ -d "$source_dir/docs/guide" ] || fail "no source folder in $build/CMakeCache.txt"
for page in README.md docs/lumivarde.png $(cd "$source_dir" && ls docs/guide/*.md docs/guide/*.png); do
    grep -qxF "./usr/share/doc/lumivarde/$page" <<<"$contents" || fail "the guide's $page is not in the package"
done
# Only the two programs go to bin: no test programs.
bins="$(grep '^\./usr/bin/.' <<<"$contents" | sort | tr '\n' ' ')"
[ "$bins" = "./usr/bin/lumivarde ./usr/bin/lumivarde-board " ] || fail "unexpected programs: $bins"

[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture), not $arch"
depends="$(dpkg-deb -f "$deb" Depends)"
# armhf is ARMv7, which an ARMv6 board calling itself armhf cannot run: its
# preinst refuses the install there (tests/e2e/package_preinst.sh runs it).
dpkg-deb -e "$deb" "$work/control"
if [ "$arch" = armhf ]; then
    [ -x "$work/control/preinst" ] || fail "the armhf package has no preinst"
    cmp -s "$work/control/preinst" "$(dirname "$0")/../../packaging/armhf/preinst" ||
        fail "the armhf package's preinst is not packaging/armhf/preinst"
else
    [ ! -e "$work/control/preinst" ] || fail "the $arch package has a preinst"
fi
echo "Architecture: $arch; Depends: $depends"
for pkg in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
    grep -qE "(^|, )${pkg//+/\\+}( |,|$)" <<<"$depends" || fail "Depends lacks $pkg"
done

dpkg-deb -x "$deb" "$work/root"
for bin in lumivarde lumivarde-board; do
    ! ldd "$work/root/usr/bin/$bin" | grep -q 'not found' || fail "$bin links a library that is not there"
done
# The installed programs find their libraries in the system's folders only.
for bin in lumivarde lumivarde-board; do
    ! readelf -d "$work/root/usr/bin/$bin" | grep -qE 'RPATH|RUNPATH' ||
        fail "$bin carries a library search path: $(readelf -d "$work/root/usr/bin/$bin" | grep -E 'RPATH|RUNPATH')"
done

# Debian's checks: an error or a warning from any of them fails the package.
report="$(desktop-file-validate "$work/root/usr/share/applications/org.example.lumivarde.desktop" 2>&1)" &&
    [ -z "$report" ] || fail "desktop-file-validate: $report"
report="$(appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/org.example.lumivarde.metainfo.xml" 2>&1)" ||
    fail "appstreamcli validate: $report"
! grep -qE '^[EW]:' <<<"$report" || fail "appstreamcli validate: $report"
# lintian warns that it runs as root; that line is not about the package.
report="$(lintian --fail-on error,warning "$deb" 2>&1)" || fail "lintian: $report"
! grep -qE '^[EW]:' <<<"$report" || fail "lintian: $report"
echo "lintian, appstreamcli and desktop-file-validate: clean"

# man reads the packaged pages (tests/e2e/manual_pages.sh checks what they say).
for page in lumivarde lumivarde-board; do
    text="$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$work/root/usr/share/man/man1/$page.1.gz" 2>&1)" || fail "man -l $page.1.gz"
    grep -q "^ *$page - " <<<"$text" || fail "man $page shows no NAME line for $page: $text"
done
"$work/root/usr/bin/lumivarde-board" --version | grep -q '^lumivarde-board ' || fail "lumivarde-board --version"

# Runs a packaged panel's command in a folder (offscreen) until it is told to end,
# as at logout; it must stay up and end with status 0.
told_port() { awk '/^lumivarde: / && !/clock/ {told = 1} END {exit !told}' "$work/panel.err"; }
run_panel() { # WHAT FOLDER COMMAND...
    local what="$1" folder="$2" rc=0 _
    shift 2
    # Emptied here, not only by the child's redirection: the loop below may
    # read the file before the child starts, and must not find the last run's.
    : >"$work/panel.err"
    (cd "$folder" && QT_QPA_PLATFORM=offscreen exec "$@") 2>"$work/panel.err" &
    panel_pid=$!
    # Past the start-up DTR pulse: it tells its port once its window runs (its
    # signal handlers are in place by then, however slowly it starts).
    for _ in $(seq 600); do
        told_port && break
        kill -0 "$panel_pid" 2>/dev/null || break
        sleep 0.1
    done
    cat "$work/panel.err" >&2
    kill -0 "$panel_pid" 2>/dev/null || fail "$what did not stay up"
    told_port || fail "$what told no port within 60 s"
    kill -TERM "$panel_pid"
    wait "$panel_pid" || rc=$?
    panel_pid=""
    [ "$rc" -eq 0 ] || fail "$what ended with $rc"
}
crlf_two() { [ "$(od -An -c "$1" 2>/dev/null | tr -s ' ')" = " 2 \r \n" ]; }

# The packaged panel keeps its settings file in the folder it was started in.
mkdir "$work/run"
run_panel "the packaged panel" "$work/run" "$work/root/usr/bin/lumivarde"
crlf_two "$work/run/Lumivarde.ini" || fail "Lumivarde.ini: $(od -c "$work/run/Lumivarde.ini")"

# The menu entry's command, as a desktop runs it from the home folder: the panel
# keeps Lumivarde.ini in ~/.config/lumivarde, made on the way, and the home stays clean.
exec_line="$(sed -n 's/^Exec=//p' "$work/root/usr/share/applications/org.example.lumivarde.desktop")"
read -ra command <<<"$exec_line"
mkdir "$work/home"
run_panel "the menu entry's panel ($exec_line)" "$work/home" \
    env -u XDG_CONFIG_HOME HOME="$work/home" PATH="$work/root/usr/bin:$PATH" "${command[@]}"
crlf_two "$work/home/.config/lumivarde/Lumivarde.ini" ||
    fail "the menu entry's panel left no ~/.config/lumivarde/Lumivarde.ini"
left="$(cd "$work/home" && ls -A | grep -vx .config || true)"
[ -z "$left" ] || fail "the menu entry's panel left in the home folder: $left"
echo "package ok"
