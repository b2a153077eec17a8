#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows packages from a cross build: package.sh QT_PREFIX BUILD OUTDIR
# writes OUTDIR/lumivarde-VERSION-win64.zip (one folder that runs from
# anywhere: the panel, the Qt DLLs and plugins it loads, the MinGW runtime)
# and OUTDIR/lumivarde-VERSION-setup.exe (the NSIS installer of that folder).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
qt="$1" build="$2" out="$3"
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
runtime="$(dirname "$(x86_64-w64-mingw32-g++-posix -print-libgcc-file-name)")"
pthread=/usr/x86_64-w64-mingw32/lib
name="lumivarde-$version-win64"
stage="$out/stage"
rm -rf "$stage" && mkdir -p "$stage/$name/platforms" "$stage/$name/styles" "$stage/$name/tls"
app="$stage/$name"

cp "$build/lumivarde.exe" "$app/"
for dll in Qt6Core Qt6Gui Qt6Widgets Qt6Network; do cp "$qt/bin/$dll.dll" "$app/"; done
cp "$qt/plugins/platforms/qwindows.dll" "$app/platforms/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$app/styles/"
# HTTPS through Windows' own TLS (Schannel).
cp "$qt/plugins/tls/qschannelbackend.dll" "$app/tls/"
cp "$runtime/libgcc_s_seh-1.dll" "$runtime/libstdc++-6.dll" "$pthread/libwinpthread-1.dll" "$app/"
# Windows readers expect CR LF.
sed 's/$/\r/' "$here/LICENSE" >"$app/LICENSE.txt"
# Its first line is the source's licence line.
sed -e 1d -e "s/@VERSION@/$version/" -e 's/$/\r/' "$here/packaging/windows/README.txt.in" >"$app/README.txt"
find "$app" -name '*.exe' -o -name '*.dll' | xargs x86_64-w64-mingw32-strip --strip-unneeded

# Every DLL the files name is in the folder or is one of Windows' own (none
# of which the cross toolchain or Qt provides).
for file in $(find "$app" -name '*.exe' -o -name '*.dll'); do
    for dep in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p'); do
        [ -e "$app/$dep" ] && continue
        for dir in "$qt/bin" "$runtime" "$pthread"; do
            if [ -e "$dir/$dep" ]; then
                echo "package: $(basename "$file") needs $dep, which is not in the folder" >&2
                exit 1
            fi
        done
    done
done

rm -f "$out/$name.zip"
(cd "$stage" && zip -qr -X "$out/$name.zip" "$name")
# What the uninstaller removes: the folder's own files by name, then its
# folders deepest first (each only when it is empty then).
{
    echo '!macro REMOVE_FILES'
    (cd "$app" && find . -type f | sort | sed -e 's|^\./||' -e 's|/|\\|g' -e 's|.*|    Delete "$INSTDIR\\&"|')
    (cd "$app" && find . -mindepth 1 -type d | sort -r | sed -e 's|^\./||' -e 's|/|\\|g' -e 's|.*|    RMDir "$INSTDIR\\&"|')
    echo '!macroend'
} >"$stage/files.nsh"
nsis=(makensis -V2 -NOCD -DVERSION="$version" -DAPPDIR="$app" -DICON="$build/src/app/lumivarde.ico")
# The uninstaller first, with a version of its own.
"${nsis[@]}" -DFILES="$stage/files.nsh" -DEXPORT_UNINSTALLER="$stage/uninstall.exe" \
    -DOUTFILE="$stage/export.exe" "$here/packaging/windows/lumivarde.nsi" >&2
size_kib=$(( ($(du -sb "$app" | cut -f1) + $(stat -c %s "$stage/uninstall.exe") + 1023) / 1024 ))
"${nsis[@]}" -DUNINSTALLER="$stage/uninstall.exe" -DSIZE_KIB="$size_kib" \
    -DOUTFILE="$out/lumivarde-$version-setup.exe" "$here/packaging/windows/lumivarde.nsi" >&2
rm -rf "$stage"
echo "package: $out/$name.zip, $out/lumivarde-$version-setup.exe"
