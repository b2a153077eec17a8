#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of the project names its licence in an SPDX line at its top
# (the second line after a "#!" or an XML declaration): GPL-3.0-or-later, or the
# licence packaging/copyright gives that file in a stanza of its own.
# Usage: licence_lines.sh SOURCE-FOLDER
set -euo pipefail
cd "$1"

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files="$(git ls-files)"
    executables="$(git ls-files -s | awk '$1 == "100755" {print $4}')"
else
    files="$(find . \( -path './build*' -o -path ./.git \) -prune -o -type f -print | sed 's|^\./||')"
    executables="$(find . \( -path './build*' -o -path ./.git \) -prune -o -type f -perm -u+x -print | sed 's|^\./||')"
fi
# Source by its name, or any program.
sources="$( (grep -E '(^|/)(CMakeLists\.txt|[^/]+\.(cpp|h|sh|cmake|py|in|desktop|xml|svg))$' <<<"$files" || true
    echo "$executables") | grep -v '^$' | sort -u)"
[ -n "$sources" ] || { echo "FAIL: no source files found in $PWD" >&2; exit 1; }

# "Files: path" stanzas of packaging/copyright other than "*", with their licence.
declare -A stanza
while read -r path licence; do
    stanza[$path]="$licence"
done < <(awk '/^Files:/ {f = $2} /^License:/ && f != "" && f != "*" {print f, $2; f = ""} /^$/ {f = ""}' packaging/copyright)
debian_to_spdx() { case "$1" in GPL-3+) echo GPL-3.0-or-later ;; *) echo "$1" ;; esac; }

bad=()
while read -r file; do
    want=GPL-3.0-or-later
    [ -z "${stanza[$file]:-}" ] || want="$(debian_to_spdx "${stanza[$file]}")"
    top="$(head -n 2 "$file")"
    first="$(head -n 1 <<<"$top")"
    case "$first" in '#!'* | '<?xml'*) line="$(sed -n 2p <<<"$top")" ;; *) line="$first" ;; esac
    [[ "$line" == *"SPDX-License-Identifier: $want"* ]] || bad+=("$file")
done <<<"$sources"

if [ ${#bad[@]} -gt 0 ]; then
    printf 'FAIL: no SPDX-License-Identifier line for its licence at the top of: %s\n' "${bad[@]}" >&2
    exit 1
fi
echo "$(wc -l <<<"$sources") source files, each with its SPDX line"
