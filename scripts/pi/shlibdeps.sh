#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# dpkg-shlibdeps for a cross build (CPack runs it through the build's own
# wrapper): shlibdeps.sh SYSROOT ARCH TRIPLET ARGS... The target's libraries
# are found in the sysroot and named by the sysroot's dpkg database, whose
# file lists are given the sysroot's folder here so that they match.
set -euo pipefail
sysroot="$1" arch="$2" triplet="$3"
shift 3
db="$(mktemp -d)"
trap 'rm -rf "$db"' EXIT
mkdir "$db/info"
cp "$sysroot/var/lib/dpkg/status" "$db/status"
for f in "$sysroot"/var/lib/dpkg/info/*; do
    case "$f" in
        *.list) sed "s|^/|$sysroot/|" "$f" >"$db/info/$(basename "$f")" ;;
        *) ln -s "$f" "$db/info/$(basename "$f")" ;;
    esac
done
echo "$arch" >"$db/arch"
DEB_HOST_ARCH="$arch" exec dpkg-shlibdeps --admindir="$db" \
    -l"$sysroot/usr/lib/$triplet" -l"$sysroot/lib/$triplet" "$@"
