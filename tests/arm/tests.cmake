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
# The test programs that start the panel or the board as a child process: run
# on arm64 only, where qemu can be registered for the programs they start, so
# the armhf build leaves them out too.
set(LUMIVARDE_ARM_PROGRAM_TESTS test_beacon_log test_command_line test_config_folder test_fault_port
    test_program test_rigctl_client test_status)
# The end-to-end runs on arm64 (why these: tests/arm/CMakeLists.txt). A Pi
# build makes the programs of these alone (tests/e2e/CMakeLists.txt): arm64
# theirs, armhf none.
set(LUMIVARDE_ARM64_E2E e2e_panel e2e_beacon e2e_service e2e_spots beacon_service deb_package)
