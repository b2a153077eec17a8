# SPDX-License-Identifier: GPL-3.0-or-later
# The test programs of tests/ that are cross-built for Windows and run under Wine.
set(LUMIVARDE_WINDOWS_TESTS
    test_numbers
    test_tuning
    test_band_presets
    test_scan
    test_outputs
    test_beacon
    test_beacon_schedule
    test_beacon_log
    test_board_told
    test_fault_inputs
    test_rigctl_protocol
    test_rigctl_server
    test_window
    test_keys_and_wheel
    test_palette
    test_port_field
    test_accessibility
    test_menus
    test_schedule_file
    test_map_projection
    test_who_heard
    test_settings_file
    test_close_unsaved
    test_spots
)
# Windows' own, in tests/windows.
set(LUMIVARDE_WINDOWS_ONLY_TESTS test_com_ports test_tls_backend)

# Test functions left out under Wine, and why: Wine, not the panel, differs.
# Wine's time zone table lacks Asia/Kolkata and Asia/Kathmandu (QTimeZone finds
# no such zone); the slots on UTC are shown by the other zones' rows on Linux.
set(LUMIVARDE_NOT_UNDER_WINE_test_beacon slotsFollowUtcInEveryZone)
# Wine's stand-in fonts are wider than DejaVu: one caption overflows by pixels.
set(LUMIVARDE_NOT_UNDER_WINE_test_window everyControlAsTheMapDrawsIt)
# It checks the log's Linux place ($XDG_STATE_HOME); Windows keeps it in %LOCALAPPDATA%.
set(LUMIVARDE_NOT_UNDER_WINE_test_menus openLogHandsTheLogToTheDesktopOrSaysThereIsNone)
