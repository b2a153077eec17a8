# SPDX-License-Identifier: GPL-3.0-or-later
# Read after project(): the sysroot's /usr/include is the compiler's own
# include folder, so no target may put it ahead of libstdc++'s headers.
list(APPEND CMAKE_C_IMPLICIT_INCLUDE_DIRECTORIES ${CMAKE_SYSROOT}/usr/include)
list(APPEND CMAKE_CXX_IMPLICIT_INCLUDE_DIRECTORIES ${CMAKE_SYSROOT}/usr/include)
