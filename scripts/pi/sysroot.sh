#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A sysroot of Debian's own packages for one arm architecture (arm64 or armhf):
# scripts/pi/sysroot.sh ARCH prints its folder; scripts/pi/sysroot.sh qemu
# prints the folder of the static qemu-user from backports (unpacked only).
# Fetched by a private apt setup (its own lists, cache and empty dpkg status;
# the machine's sources read as they are, plus backports on the same mirror),
# so the machine's architecture list and apt state are never touched. Kept in
# a cache folder outside the clone, keyed by architecture and the exact
# package versions; one build per cache at a time. LUMIVARDE_CACHE overrides
# the cache folder. The log goes to standard error.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: scripts/pi/sysroot.sh arm64|armhf|qemu" >&2; exit 2; }
what="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
case "$what" in
    arm64|armhf)
        arch="$what"
        # What the panel, its tests and its package checks need on the target.
        packages=(qt6-base-dev qt6-serialport-dev libgl-dev libc6-dev libstdc++-12-dev
                  qt6-qpa-plugins libxcb1-dev libfaketime fonts-dejavu-core) ;;
    qemu)
        arch="$(dpkg --print-architecture)"
        packages=(qemu-user-static) ;;
    *) echo "sysroot.sh: no such target: $what" >&2; exit 2 ;;
esac
cache="${LUMIVARDE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/lumivarde}"
codename="$(. /etc/os-release && echo "$VERSION_CODENAME")"
apt="$cache/apt-$arch"
mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/sources.list.d" "$apt/dpkg" "$apt/none"

# One fetch and unpack at a time per cache and architecture.
exec 9>"$cache/.lock-sysroot-$arch"
flock 9

# The machine's sources as they are; backports from the mirror that serves
# the release (qemu-user-static is new enough only there).
rm -f "$apt/sources.list.d"/*
sources=()
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    sources+=("$f")
    ln -s "$f" "$apt/sources.list.d/machine-$(basename "$f")"
done
[ ${#sources[@]} -gt 0 ] || { echo "sysroot.sh: the machine has no apt sources" >&2; exit 1; }
mirror="$(cat "${sources[@]}" |
    awk -v c="$codename" '
        /^deb / && $0 ~ " " c " " { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }
        /^URIs:/ { uri = $2 } /^Suites:/ && $0 ~ " " c "( |$)" && uri != "" { print uri; exit }')"
cat >"$apt/sources.list.d/backports.sources" <<SRC
Types: deb
URIs: ${mirror:-http://deb.debian.org/debian}
Suites: $codename-backports
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
: >"$apt/dpkg/status"
apt_opts=(-o "APT::Architecture=$arch" -o "APT::Architectures::=$arch"
          -o "Dir::Etc::SourceList=/dev/null" -o "Dir::Etc::SourceParts=$apt/sources.list.d"
          -o "Dir::State::Lists=$apt/lists" -o "Dir::State::status=$apt/dpkg/status"
          -o "Dir::Cache::Archives=$apt/archives" -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
          -o "Dir::Etc::Preferences=/dev/null" -o "Dir::Etc::PreferencesParts=$apt/none"
          -o "Debug::NoLocking=1" -o "APT::Sandbox::User=root" -o "APT::Install-Recommends=0")
start=$SECONDS
if ! apt-get "${apt_opts[@]}" -qq update >&2; then
    # Without the archive, the newest one made before serves.
    newest="$(ls -td "$cache"/sysroot-"$what"-*/.complete 2>/dev/null | head -n1)"
    [ -n "$newest" ] || { echo "sysroot.sh: apt could not read the package lists" >&2; exit 1; }
    echo "sysroot.sh: apt could not read the package lists; the sysroot made before serves" >&2
    dirname "$newest"
    exit 0
fi
if [ "$what" = qemu ]; then
    targets=("qemu-user-static/$codename-backports")
else
    targets=("${packages[@]}")
fi
# The exact versions of everything the packages pull in name the sysroot.
plan="$(apt-get "${apt_opts[@]}" -s install "${targets[@]}" | sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*/\1 \2/p' | sort)"
[ -n "$plan" ] || { echo "sysroot.sh: apt planned nothing for ${targets[*]}" >&2; exit 1; }
# The way it is made is part of the key too.
key="$(printf "%s\n" "$what" "$plan" "$(cat "${BASH_SOURCE[0]}")" | sha256sum | cut -c1-12)"
root="$cache/sysroot-$what-$key"
if [ -f "$root/.complete" ]; then
    echo "$root"
    exit 0
fi
rm -rf "$root" "$cache"/sysroot-"$what"-*.partial
apt-get "${apt_opts[@]}" -qq -d -y install "${targets[@]}" >&2
partial="$root.partial"
mkdir -p "$partial"
while read -r name version; do
    deb="$(ls "$apt/archives/${name}_${version//:/%3a}_"*.deb 2>/dev/null | head -n1)"
    [ -f "$deb" ] || { echo "sysroot.sh: $name $version was not fetched" >&2; exit 1; }
    dpkg-deb -x "$deb" "$partial"
    # dpkg-shlibdeps finds a library's package and symbols in this database.
    mkdir -p "$partial/var/lib/dpkg/info"
    dpkg-deb -f "$deb" >>"$partial/var/lib/dpkg/status.fields"
    printf 'Status: install ok installed\n\n' >>"$partial/var/lib/dpkg/status.fields"
    dpkg-deb -c "$deb" | awk '{ p = $6; sub(/^\./, "", p); if (p == "") p = "/"; sub(/\/$/, "", p); if (p == "") p = "/."; print p }' \
        >"$partial/var/lib/dpkg/info/$name.list"
    rm -rf "$apt/control"
    dpkg-deb -e "$deb" "$apt/control"
    for part in symbols shlibs; do
        [ ! -f "$apt/control/$part" ] || cp "$apt/control/$part" "$partial/var/lib/dpkg/info/$name.$part"
    done
done <<<"$plan"
mv "$partial/var/lib/dpkg/status.fields" "$partial/var/lib/dpkg/status"
if [ "$what" = qemu ]; then
    # Only the two emulators the arm builds need.
    find "$partial/usr/bin" -mindepth 1 ! -name qemu-aarch64 ! -name qemu-arm -delete
    rm -rf "$partial/usr/share/man" "$partial/usr/lib"
fi
# Absolute links point into the machine's own folders: made relative to the sysroot.
find "$partial" -type l -lname '/*' | while read -r link; do
    target="$(readlink "$link")"
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$partial$target")" "$link"
done
rm -rf "$apt/archives"/*.deb
touch "$partial/.complete"
mv "$partial" "$root"
echo "sysroot.sh: $what ready in $root after $((SECONDS - start)) s ($(wc -l <<<"$plan") packages)" >&2
echo "$root"
