#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What the Windows packages carry, read back from their files without Wine:
# pe_resources.sh ZIP SETUP_EXE VERSION
# lumivarde.exe has the icon in every size the shell asks for, its version
# and its manifest (a standard user's program, per-monitor DPI aware, UTF-8
# as its code page); the installer has its version and is DPI aware; the zip
# has its readme (with a word on USB-serial drivers) and the TLS plugin.
set -euo pipefail
zip="$1" setup="$2" version="$3"
[ -f "$zip" ] && [ -f "$setup" ] || { echo "$zip or $setup is not built: scripts/windows.sh builds them (./test.sh does)"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in wrestool icotool unzip; do command -v "$tool" >/dev/null || fail "$tool is missing (scripts/packages.sh WINDOWS_PACKAGES)"; done
work="$(mktemp -d "${TMPDIR:-/tmp}/lumivarde-pe.XXXXXX")"
trap 'rm -rf "$work"' EXIT

unzip -q "$zip" -d "$work/zip"
dir="$(dirname "$(find "$work/zip" -name lumivarde.exe)")"
exe="$dir/lumivarde.exe"
[ -f "$exe" ] || fail "no lumivarde.exe in $zip"

# The version block's strings are UTF-16: key, then value.
version_strings() { wrestool -x --raw -t 16 "$1" | strings -el; }
version_value() { version_strings "$1" | grep -A1 -x "$2" | sed -n 2p; }

# Icon: one group, each size the shell and the list of programs use.
wrestool -x -t 14 "$exe" -o "$work/icon.ico" 2>/dev/null || wrestool -x -t 14 "$exe" >"$work/icon.ico"
sizes="$(icotool -l "$work/icon.ico" | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | sort -n | tr '\n' ' ')"
echo "icon sizes: $sizes"
for size in 16 24 32 48 256; do
    [[ " $sizes" == *" $size "* ]] || fail "the exe's icon has no ${size}x$size image (it has: $sizes)"
done
# Drawn from packaging/lumivarde.svg: its board's colour fills the middle of the 48 px image.
icotool -x -w 48 -o "$work/icon48.png" "$work/icon.ico"
# A point of the board's fill (#1d3557) clear of the drawing: x 9/128, y 64/128.
pixel="$(convert "$work/icon48.png" -format '%[fx:int(255*p{3,24}.r)] %[fx:int(255*p{3,24}.g)] %[fx:int(255*p{3,24}.b)] %[fx:int(255*p{3,24}.a)]' info:)"
echo "icon at (3,24): $pixel"
read -r r g b a <<<"$pixel"
near() { [ $(($1 - $2)) -le 12 ] && [ $(($2 - $1)) -le 12 ]; }
near "$r" 29 && near "$g" 53 && near "$b" 87 && [ "$a" -gt 200 ] || fail "the exe's 48 px icon is not the project's picture"

# Version, from the project's.
for key in ProductVersion FileVersion; do
    got="$(version_value "$exe" "$key")"
    [ "$got" = "$version" ] || fail "the exe's $key is \"$got\", not $version"
done
[ "$(version_value "$exe" ProductName)" = Lumivarde ] || fail "the exe's ProductName is not Lumivarde"
echo "exe version: $version"

# Manifest.
wrestool -x --raw -t 24 "$exe" >"$work/manifest.xml"
for want in 'level="asInvoker"' '>PerMonitorV2<' '<activeCodePage[^>]*>UTF-8<'; do
    grep -q -- "$want" "$work/manifest.xml" || { cat "$work/manifest.xml" >&2; fail "the manifest has no $want"; }
done
echo "manifest: asInvoker, PerMonitorV2, UTF-8"

# The installer's own version.
got="$(version_value "$setup" ProductVersion)"
[ "$got" = "$version" ] || fail "the installer's ProductVersion is \"$got\", not $version"
echo "installer version: $got"
# Drawn at the screen's scale, not stretched and blurred by Windows.
wrestool -x --raw -t 24 "$setup" >"$work/setup-manifest.xml"
grep -q '<dpiAware[^>]*>true<' "$work/setup-manifest.xml" || { cat "$work/setup-manifest.xml" >&2; fail "the installer's manifest is not DPI aware"; }
echo "installer manifest: DPI aware"

# The zip: a readme in Windows' line ends that says how to start and where the settings are, and HTTPS.
readme="$dir/README.txt"
[ -f "$readme" ] || fail "the zip has no README.txt"
[ "$(grep -c $'\r$' "$readme")" -eq "$(wc -l <"$readme")" ] || fail "README.txt has lines without CR LF"
for want in 'lumivarde.exe' 'Lumivarde.ini' '%APPDATA%\\Lumivarde' "$version" CH340 CP210x FTDI PL2303 'Code 10'; do
    grep -qF -- "${want//\\\\/\\}" "$readme" || fail "README.txt does not say $want"
done
! grep -q SPDX "$readme" || fail "README.txt carries the source's licence line"
[ -f "$dir/tls/qschannelbackend.dll" ] || fail "the zip has no TLS backend (tls/qschannelbackend.dll)"
echo "zip: README.txt, tls/qschannelbackend.dll"
