#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs an end-to-end test on the ThreadSanitizer build's program and fails
# when any process of it reported: the sanitizer writes each report to a
# file, as the panel's standard error is the test's to read.
#   no_reports.sh COMMAND [ARG...]
set -eu
reports="$(mktemp -d)"
trap 'rm -rf "$reports"' EXIT
TSAN_OPTIONS="${TSAN_OPTIONS:-} log_path=$reports/report"
export TSAN_OPTIONS
status=0
"$@" || status=$?
if ls "$reports"/report.* >/dev/null 2>&1; then
    cat "$reports"/report.*
    echo "no_reports.sh: ThreadSanitizer reported, above" >&2
    exit 1
fi
exit "$status"
