# SPDX-License-Identifier: GPL-3.0-or-later
# 64-bit Raspberry Pi OS (Pi 3, 4, 5, Zero 2).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(LUMIVARDE_TRIPLET aarch64-linux-gnu)
set(LUMIVARDE_DEB_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/arm.cmake)
