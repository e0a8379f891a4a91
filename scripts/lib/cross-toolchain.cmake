# SPDX-License-Identifier: MIT
# Builds vorlen for another Linux machine with Debian's cross compiler, the
# machine's libraries installed beside the build machine's, and the -dev
# packages that cannot be installed so unpacked into a sysroot (see
# scripts/install-deps.sh --exactness). Given on the command line:
#   -DVORLEN_CROSS_TRIPLET=aarch64-linux-gnu   the compiler's prefix
#   -DVORLEN_CROSS_LIBDIR=aarch64-linux-gnu    the multiarch library folder
#   -DVORLEN_CROSS_PROCESSOR=aarch64
#   -DVORLEN_SYSROOT=/path/to/sysroot-arm64
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
  VORLEN_CROSS_TRIPLET VORLEN_CROSS_LIBDIR VORLEN_CROSS_PROCESSOR VORLEN_SYSROOT)
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VORLEN_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${VORLEN_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VORLEN_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VORLEN_CROSS_LIBDIR})

# The machine's own Allegro headers first: its alplatf.h differs.
set(CMAKE_C_FLAGS_INIT "-isystem ${VORLEN_SYSROOT}/usr/include")
set(CMAKE_CXX_FLAGS_INIT "-isystem ${VORLEN_SYSROOT}/usr/include")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-L${VORLEN_SYSROOT}/usr/lib/${VORLEN_CROSS_LIBDIR}")

set(ENV{PKG_CONFIG_LIBDIR}
  "${VORLEN_SYSROOT}/usr/lib/${VORLEN_CROSS_LIBDIR}/pkgconfig:/usr/lib/${VORLEN_CROSS_LIBDIR}/pkgconfig:/usr/share/pkgconfig")
set(CMAKE_FIND_ROOT_PATH ${VORLEN_SYSROOT} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
