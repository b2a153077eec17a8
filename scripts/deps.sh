#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages named on the command line that are missing,
# as root with apt-get, otherwise through sudo.
set -euo pipefail

missing_of() {
    missing=()
    local pkg
    for pkg in "$@"; do
        dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
}
missing_of "$@"
[ ${#missing[@]} -eq 0 ] && exit 0
# The test command's builds run side by side: one install at a time, and what
# the one before installed is not asked for again.
exec 9>"${TMPDIR:-/tmp}/lumivarde-deps.lock"
flock 9
missing_of "$@"
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    as_root=()
elif command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
else
    echo "lumivarde: these packages are missing and there is no sudo: ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
