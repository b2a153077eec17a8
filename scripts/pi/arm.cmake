# SPDX-License-Identifier: GPL-3.0-or-later
# Cross build for a Raspberry Pi with Debian's arm cross compilers against a
# sysroot of Debian's own packages (scripts/pi/sysroot.sh); Qt's tools (moc,
# rcc, uic) are the machine's. LUMIVARDE_SYSROOT is the sysroot folder;
# arm64.cmake and armhf.cmake name the architecture.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSROOT ${LUMIVARDE_SYSROOT})
set(CMAKE_LIBRARY_ARCHITECTURE ${LUMIVARDE_TRIPLET})
set(CMAKE_C_COMPILER ${LUMIVARDE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${LUMIVARDE_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH ${LUMIVARDE_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(QT_HOST_PATH /usr)
# Debian keeps the host Qt's CMake packages in the machine's multiarch folder.
execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE host_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${host_multiarch}/cmake)
# Qt's OpenGL target puts -isystem <sysroot>/usr/include before libstdc++'s
# own headers (then <mutex> fails); known as implicit, it is left out.
set(CMAKE_PROJECT_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/implicit-include.cmake)
# The tests run under qemu-user (./test.sh passes it).
if(LUMIVARDE_QEMU)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${LUMIVARDE_QEMU} -L ${LUMIVARDE_SYSROOT})
endif()
# The toolchain file is read again for every try_compile: these go with it.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES LUMIVARDE_SYSROOT LUMIVARDE_TRIPLET LUMIVARDE_DEB_ARCH LUMIVARDE_QEMU)
