# SPDX-License-Identifier: GPL-3.0-or-later
# The test programs the armhf build leaves out (it neither builds nor runs
# them): the window's logic on the recording serial layer, the same on every
# architecture and run by the arm64 build under qemu already. What differs on
# armhf, its 32-bit time_t, long and size_t and its unsigned char, is in the
# numbers, the files, the beacon's slots and log, the spots, rigctld, the
# board's lines, the serial layer and the status, whose tests it keeps.
set(LUMIVARDE_NOT_ON_ARMHF
    test_accessibility
    test_band_presets
    test_close_unsaved
    test_keys_and_wheel
    test_menus
    test_outputs
    test_palette
    test_port_field
    test_scan
    test_who_heard
    test_window
)
