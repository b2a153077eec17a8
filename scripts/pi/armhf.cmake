# SPDX-License-Identifier: GPL-3.0-or-later
# 32-bit Raspberry Pi OS (ARMv7 with hardware floating point; Pi 2 and later).
set(CMAKE_SYSTEM_PROCESSOR arm)
set(LUMIVARDE_TRIPLET arm-linux-gnueabihf)
set(LUMIVARDE_DEB_ARCH armhf)
# GCC notes that an ABI of GCC 6 passed some iterators otherwise; everything
# here is built by GCC 12.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
include(${CMAKE_CURRENT_LIST_DIR}/arm.cmake)
