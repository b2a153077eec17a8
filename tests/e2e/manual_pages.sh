#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual pages as built agree with the programs: every option --help names
# is documented and every documented option is in --help, --version gives the
# pages' version, an unknown option ends with the status the page gives it, and
# man formats each page without a warning.
# Usage: manual_pages.sh MAN-FOLDER LUMIVARDE LUMIVARDE-BOARD
set -euo pipefail
man_dir="$1"
declare -A program=([lumivarde]="$2" [lumivarde-board]="$3")
failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# The page's section NAME (roff source), up to the next section.
section() { awk -v name="$2" '/^\.SH /{on = ($0 == ".SH " name)} on && !/^\.SH /' "$1"; }
# Option names on the tag lines (.TP's next line) of the page's OPTIONS section.
page_options() {
    section "$1" OPTIONS | awk 'tag {print} {tag = ($0 == ".TP")}' |
        grep -oE '(\\-){1,2}[A-Za-z]([A-Za-z]|\\-)*' | sed 's/\\-/-/g' | sort -u
}
# Option names at the start of --help's option lines ("  -h, --help   ...").
help_options() {
    sed -n 's/^  \(-.*\)$/\1/p' | sed 's/  .*//' | tr ',' '\n' | sed 's/^ *//' |
        grep -oE '^--?[A-Za-z][A-Za-z-]*' | sort -u
}

for name in lumivarde lumivarde-board; do
    page="$man_dir/$name.1"
    bin="${program[$name]}"
    [ -f "$page" ] || { fail "$page is missing"; continue; }

    warnings="$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)" || fail "man -l $page failed"
    [ -z "$warnings" ] || fail "man $name: $warnings"

    documented="$(page_options "$page")"
    offered="$("$bin" --help | help_options)" || fail "$name --help failed"
    [ -n "$offered" ] || fail "$name --help names no option"
    missing="$(comm -23 <(echo "$offered") <(echo "$documented") | tr '\n' ' ')"
    extra="$(comm -13 <(echo "$offered") <(echo "$documented") | tr '\n' ' ')"
    [ -z "$missing" ] || fail "$name(1) does not document: $missing"
    [ -z "$extra" ] || fail "$name --help does not name: $extra"

    # .TH NAME 1 DATE "lumivarde VERSION" ...
    page_version="$(sed -n 's/^\.TH .*"lumivarde \([^"]*\)".*/\1/p' "$page")"
    [ "$("$bin" --version)" = "$name $page_version" ] || fail "$name --version gives '$("$bin" --version)', the page $page_version"

    # The status whose entry (".TP", ".B N", its text) speaks of an unknown option.
    documented_rc="$(section "$page" "EXIT STATUS" |
        awk 'tag && /^\.B [0-9]+$/ {rc = $2} {tag = ($0 == ".TP")} /[Uu]nknown option/ {print rc; exit}')"
    rc=0
    "$bin" --no-such-option >/dev/null 2>&1 || rc=$?
    [ -n "$documented_rc" ] && [ "$rc" = "$documented_rc" ] ||
        fail "$name --no-such-option ends with $rc, the page says ${documented_rc:-nothing}"
done
[ "$failed" -eq 0 ] || exit 1
echo "manual pages ok"
