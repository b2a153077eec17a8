# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages each command needs (sourced by run.sh and test.sh).
BUILD_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev libgl-dev)
RUN_PACKAGES=(qt6-qpa-plugins fonts-dejavu-core)
TEST_PACKAGES=(python3 systemd xvfb tzdata xauth xdotool imagemagick faketime dpkg-dev file libxcb1-dev desktop-file-utils clang libclang-rt-14-dev lintian appstream man-db libhamlib-utils dbus-daemon at-spi2-core python3-pyatspi picocom minicom wine wine64 unzip clickhouse-server x11-utils)
# The Windows build (scripts/windows.sh): MinGW-w64, the Debian qt6-base source, NSIS.
# librsvg2-bin and icoutils make the exe's icon; icoutils also reads the resources back in the tests.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix dpkg-dev xz-utils nsis zip librsvg2-bin icoutils)
# The Raspberry Pi build (scripts/pi.sh): Debian's arm cross compilers; dpkg-dev
# and file for the packages' Depends.
PI_PACKAGES=(g++-aarch64-linux-gnu g++-arm-linux-gnueabihf dpkg-dev file)
