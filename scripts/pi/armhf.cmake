# SPDX-License-Identifier: GPL-3.0-or-later
# 32-bit Raspberry Pi OS (ARMv7 with hardware floating point; Pi 2 and later).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(LUMIVARDE_TRIPLET arm-linux-gnueabihf)
set(LUMIVARDE_DEB_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/arm.cmake)
