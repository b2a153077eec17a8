# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the test scripts that end their children at exit. A child that has
# ended is reaped at once, and its number may belong to another process by the
# time the script ends (a test run starts thousands, beside other tests): the
# scripts signal a child only while this says it is still running.
running_child() {
    local running
    running=" $(jobs -pr | tr '\n' ' ') "
    [[ "$running" == *" $1 "* ]]
}
