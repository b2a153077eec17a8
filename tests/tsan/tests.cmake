# SPDX-License-Identifier: GPL-3.0-or-later
# The test programs with threads of ours, built with ThreadSanitizer by
# scripts/tsan.sh and run as tsan_NAME: the rigctld server's thread, the log
# writer's, and the spots' reader with its service.
set(LUMIVARDE_TSAN_TESTS
    test_rigctl_server
    test_beacon_log
    test_spot_fetcher
)
