# SPDX-License-Identifier: MIT
# Static programs on musl's C library instead of glibc, for this machine:
#   cmake -S . -B DIR -DCMAKE_TOOLCHAIN_FILE=scripts/lib/musl-toolchain.cmake
# Debian has musl (musl-tools) but no C++ compiler for it, so the machine's
# own GCC compiles against musl's headers (and libstdc++'s, with
# musl-include/ before them for the few places they expect glibc) and links
# statically: musl's start files, libc and libm, GCC's libstdc++, libsupc++
# and libgcc, and musl-compat.c for what those take from glibc. What needs
# libstdc++'s locales (iostreams, <sstream>, <locale>, <regex>,
# <filesystem>) does not compile here: Debian built that part of it for
# glibc's own locale tables.
#   -DVORLEN_MUSL_INCLUDE=DIR   musl's headers (default: Debian's)
#   -DVORLEN_MUSL_LIBDIR=DIR    its start files and libraries
execute_process(COMMAND gcc -print-multiarch OUTPUT_VARIABLE vorlen_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE)
string(REPLACE "-gnu" "-musl" vorlen_musl_multiarch "${vorlen_multiarch}")
set(VORLEN_MUSL_INCLUDE /usr/include/${vorlen_musl_multiarch} CACHE PATH "musl's headers")
set(VORLEN_MUSL_LIBDIR /usr/lib/${vorlen_musl_multiarch} CACHE PATH "musl's start files and libraries")
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VORLEN_MUSL_INCLUDE VORLEN_MUSL_LIBDIR VORLEN_MUSL_COMPAT)
if(NOT EXISTS ${VORLEN_MUSL_INCLUDE}/stdio.h OR NOT EXISTS ${VORLEN_MUSL_LIBDIR}/libc.a)
  message(FATAL_ERROR "No musl in ${VORLEN_MUSL_INCLUDE} and ${VORLEN_MUSL_LIBDIR}: "
    "install musl-tools (scripts/install-deps.sh --exactness)")
endif()

# libstdc++'s header folders and GCC's own (intrinsics), in GCC's order.
execute_process(COMMAND g++ -xc++ -E -v /dev/null OUTPUT_QUIET ERROR_VARIABLE vorlen_search)
string(REGEX REPLACE ".*#include <...> search starts here:\n(.*)End of search list.*" "\\1"
  vorlen_search "${vorlen_search}")
string(REPLACE "\n" ";" vorlen_search "${vorlen_search}")
set(vorlen_cxx_dirs)
set(vorlen_gcc_dir)
foreach(dir IN LISTS vorlen_search)
  string(STRIP "${dir}" dir)
  if(dir MATCHES "/c\\+\\+/")
    list(APPEND vorlen_cxx_dirs -isystem ${dir})
  elseif(dir MATCHES "/gcc/.*/include$")
    set(vorlen_gcc_dir -isystem ${dir})
  endif()
endforeach()
if(NOT vorlen_cxx_dirs OR NOT vorlen_gcc_dir)
  message(FATAL_ERROR "g++ shows no libstdc++ or GCC header folder")
endif()

# No glibc header, start file or library: musl's come first, and -static
# picks its libc.a over glibc's. The flags are part of the compilers, as
# nothing given on the command line (CMAKE_CXX_FLAGS) may drop them.
set(vorlen_c_headers -isystem ${VORLEN_MUSL_INCLUDE} ${vorlen_gcc_dir})
set(vorlen_link -static -B${VORLEN_MUSL_LIBDIR}/ -L${VORLEN_MUSL_LIBDIR})
set(CMAKE_C_COMPILER gcc -nostdinc ${vorlen_c_headers} ${vorlen_link})
set(CMAKE_CXX_COMPILER g++ -nostdinc -isystem ${CMAKE_CURRENT_LIST_DIR}/musl-include ${vorlen_cxx_dirs}
  ${vorlen_c_headers} ${vorlen_link})

# musl-compat.c, compiled once for the build tree (its try-compiles are
# handed the same object).
if(NOT VORLEN_MUSL_COMPAT)
  set(VORLEN_MUSL_COMPAT ${CMAKE_BINARY_DIR}/musl-compat.o)
endif()
set(vorlen_compat_source ${CMAKE_CURRENT_LIST_DIR}/musl-compat.c)
if(NOT EXISTS ${VORLEN_MUSL_COMPAT} OR ${vorlen_compat_source} IS_NEWER_THAN ${VORLEN_MUSL_COMPAT})
  execute_process(COMMAND ${CMAKE_C_COMPILER} -O2 -Wall -Wextra -c ${vorlen_compat_source} -o ${VORLEN_MUSL_COMPAT}
    RESULT_VARIABLE vorlen_compat_status)
  if(NOT vorlen_compat_status EQUAL 0)
    message(FATAL_ERROR "Could not compile ${vorlen_compat_source}")
  endif()
endif()
set(CMAKE_C_STANDARD_LIBRARIES_INIT ${VORLEN_MUSL_COMPAT})
set(CMAKE_CXX_STANDARD_LIBRARIES_INIT ${VORLEN_MUSL_COMPAT})
