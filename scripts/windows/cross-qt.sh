#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the minimal Qt for 64-bit Windows that the panel needs (Core, Gui,
# Widgets, Network, Test, and of those only what it uses) from Debian's own
# qt6-base source, the same version as the host Qt, whose tools (moc, rcc,
# uic) it uses. Kept in a cache folder outside the clone, keyed by version and
# options, so it is built once per machine. Prints the installed prefix on
# standard output; the log goes to standard error. LUMIVARDE_CACHE overrides
# the cache folder, LUMIVARDE_JOBS the job count (default: the cores this
# process may run on).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"

version="$(dpkg-query -W -f='${Version}' qt6-base-dev)"
# Every option that changes the result is part of the key.
options=(
    -DCMAKE_BUILD_TYPE=Release
    -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF
    -DQT_BUILD_TESTS=OFF
    -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_opengl=OFF
    -DINPUT_opengl=no
    -DFEATURE_sql=OFF
    -DFEATURE_dbus=OFF
    -DFEATURE_printsupport=OFF
    -DFEATURE_vulkan=OFF
    # TLS through Windows' own Schannel, so HTTPS needs no OpenSSL beside the exe.
    -DFEATURE_ssl=ON
    -DFEATURE_openssl=OFF
    -DINPUT_openssl=no
    -DFEATURE_schannel=ON
    -DFEATURE_direct2d=OFF
    # Qt 6.4 with MinGW: the platform plugin then wants a font database Gui does not export.
    -DFEATURE_directwrite3=OFF
    -DFEATURE_tabletevent=OFF
    -DFEATURE_jpeg=OFF
    -DFEATURE_gif=OFF
    -DFEATURE_system_zlib=OFF
    -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_harfbuzz=OFF
    -DFEATURE_system_freetype=OFF
    -DFEATURE_system_png=OFF
    -DFEATURE_system_doubleconversion=OFF
    # Nothing the panel or its tests use, so fewer files to build (about an
    # eighth of them); the panel's own includes show what it does use.
    -DFEATURE_concurrent=OFF
    -DFEATURE_xml=OFF
    -DFEATURE_itemmodeltester=OFF
    -DFEATURE_islamiccivilcalendar=OFF
    -DFEATURE_jalalicalendar=OFF
    -DFEATURE_pdf=OFF
    -DFEATURE_textodfwriter=OFF
    -DFEATURE_textmarkdownreader=OFF
    -DFEATURE_textmarkdownwriter=OFF
    -DFEATURE_movie=OFF
    -DFEATURE_picture=OFF
    -DFEATURE_imageformat_ppm=OFF
    -DFEATURE_imageformat_xbm=OFF
    -DFEATURE_tuiotouch=OFF
    -DFEATURE_systemtrayicon=OFF
    -DFEATURE_undocommand=OFF
    -DFEATURE_undostack=OFF
    -DFEATURE_undogroup=OFF
    -DFEATURE_undoview=OFF
    -DFEATURE_graphicsview=OFF
    -DFEATURE_graphicseffect=OFF
    -DFEATURE_calendarwidget=OFF
    -DFEATURE_datetimeedit=OFF
    -DFEATURE_mdiarea=OFF
    -DFEATURE_dockwidget=OFF
    -DFEATURE_toolbox=OFF
    -DFEATURE_lcdnumber=OFF
    -DFEATURE_dial=OFF
    -DFEATURE_fontcombobox=OFF
    -DFEATURE_keysequenceedit=OFF
    -DFEATURE_fontdialog=OFF
    -DFEATURE_colordialog=OFF
    -DFEATURE_wizard=OFF
    -DFEATURE_errormessage=OFF
    -DFEATURE_progressdialog=OFF
    # Not mainwindow, toolbar or inputdialog: Qt 6.4's own files include their
    # headers whatever the features say, and the build fails.
    -DFEATURE_commandlinkbutton=OFF
    -DFEATURE_statusbar=OFF
    -DFEATURE_listwidget=OFF
    -DFEATURE_treewidget=OFF
    -DFEATURE_columnview=OFF
    -DFEATURE_splashscreen=OFF
    -DFEATURE_textbrowser=OFF
    -DFEATURE_localserver=OFF
    -DFEATURE_networkdiskcache=OFF
    -DFEATURE_dnslookup=OFF
    # The .ico reader: the package ships no image format plugin.
    -DFEATURE_ico=OFF
)
# Changes to Debian's source, FILE:SED-SCRIPT, in the order given. Left out,
# as nothing the package ships or the tests load uses them (a file still
# needed would fail the build): HarfBuzz's font subsetter, which Qt never
# calls (3 % of the build), the "minimal" platform, the certificate-only TLS
# backend and the Linux framebuffer's support libraries, which nothing links
# on Windows. Built quicker, to the same code: HarfBuzz as one file, as its
# own harfbuzz.cc amalgamation is made to be (156 to 25 CPU-s), and the
# Windows platform plugin, the largest part without precompiled headers,
# with Gui's (240 to 170 CPU-s), but not for its files that define WINVER,
# _WIN32_WINNT or a Qt macro before their first include.
edits=(
    'src/3rdparty/harfbuzz-ng/CMakeLists.txt:/src\/hb-subset[-a-z0-9]*\.cc/d'
    'src/3rdparty/harfbuzz-ng/CMakeLists.txt:$a set_target_properties(BundledHarfbuzz PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)'
    'src/plugins/platforms/CMakeLists.txt:/add_subdirectory\(minimal\)/d'
    'src/plugins/tls/CMakeLists.txt:/add_subdirectory\(certonly\)/d'
    'src/platformsupport/CMakeLists.txt:/add_subdirectory\((devicediscovery|fbconvenience)\)/d'
    'src/plugins/platforms/windows/CMakeLists.txt:$a target_precompile_headers(QWindowsIntegrationPlugin PRIVATE ../../../gui/kernel/qt_gui_pch.h)'
    'src/plugins/platforms/windows/CMakeLists.txt:$a set_source_files_properties(qwindowsdialoghelpers.cpp qwindowspointerhandler.cpp qwindowsservices.cpp qwindowssystemtrayicon.cpp qwindowstheme.cpp qwindowswindow.cpp PROPERTIES SKIP_PRECOMPILE_HEADERS ON)'
)
key="$(printf '%s\n' "$version" "${options[@]}" "${edits[@]}" "$(cat "$here/mingw-w64.cmake")" | sha256sum | cut -c1-12)"
cache="${LUMIVARDE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumivarde}"
prefix="$cache/qt-${version%%+*}-mingw64-$key"
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

# One build at a time per cache: a second run waits, then finds it made.
mkdir -p "$cache"
exec 9>"$cache/.lock-$key"
flock 9
if [ -f "$prefix/.complete" ]; then
    echo "$prefix"
    exit 0
fi

jobs="${LUMIVARDE_JOBS:-$(nproc)}"
work="$cache/work-$key"
rm -rf "$work" "$prefix"
mkdir -p "$work/apt/lists/partial" "$work/apt/archives/partial"
start=$SECONDS

# Debian's source package through a private sources list and lists folder,
# made from the machine's own apt sources (its mirror, proxy or snapshot) with
# each "deb" entry as "deb-src"; the machine's sources stay as they are.
mkdir -p "$work/apt/sources.list.d"
found=0
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    found=1
    out="$work/apt/sources.list.d/machine-$(basename "$f")"
    case "$f" in
    *.sources) sed -E 's/^([Tt]ypes:).*\<deb\>([^-]|$).*/\1 deb-src/' "$f" >"$out" ;;
    *) sed -nE 's/^[[:space:]]*deb(-src)?([[:space:]])/deb-src\2/p' "$f" | awk '!seen[$0]++' >"$out" ;;
    esac
done
[ "$found" = 1 ] || { echo "cross-qt: the machine has no apt sources to fetch qt6-base's source from" >&2; exit 1; }
apt_opts=(-o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
          -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache::Archives=$work/apt/archives"
          -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "Debug::NoLocking=1"
          -o "APT::Sandbox::User=root")
apt-get "${apt_opts[@]}" -qq update >&2
(cd "$work" && apt-get "${apt_opts[@]}" -qq source "qt6-base=$version" >&2)
src="$(find "$work" -maxdepth 1 -type d -name 'qt6-base-*' | head -n1)"
[ -d "$src" ] || { echo "cross-qt: the qt6-base source did not unpack" >&2; exit 1; }
for edit in "${edits[@]}"; do sed -i -E "${edit#*:}" "$src/${edit%%:*}"; done
echo "cross-qt: source fetched in $((SECONDS - start)) s" >&2

# Debian keeps the host Qt's CMake packages in the multiarch folder.
host_cmake="/usr/lib/$(gcc -print-multiarch)/cmake"
t0=$SECONDS
cmake -S "$src" -B "$work/build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw-w64.cmake" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR="$host_cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" \
    "${options[@]}" >"$work/configure.log" 2>&1 \
    || { tail -n 60 "$work/configure.log" >&2; exit 1; }
echo "cross-qt: configured in $((SECONDS - t0)) s" >&2
t1=$SECONDS
cmake --build "$work/build" --parallel "$jobs" >"$work/build.log" 2>&1 \
    || { grep -m 20 -B 2 -A 10 'error' "$work/build.log" >&2; tail -n 30 "$work/build.log" >&2; exit 1; }
echo "cross-qt: built with $jobs jobs in $((SECONDS - t1)) s" >&2
cmake --install "$work/build" >"$work/install.log" 2>&1 || { tail -n 30 "$work/install.log" >&2; exit 1; }
touch "$prefix/.complete"
rm -rf "$work"
echo "cross-qt: ready in $prefix after $((SECONDS - start)) s" >&2
echo "$prefix"
