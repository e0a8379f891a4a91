# SPDX-License-Identifier: MIT
# The browser player's module, built with Debian's emscripten:
#   cmake -S . -B DIR -DCMAKE_TOOLCHAIN_FILE=web/cmake/browser-toolchain.cmake \
#         -DVORLEN_RULES_ONLY=ON -DVORLEN_BUILD_WEB=ON -DBUILD_TESTING=OFF
#   cmake --build DIR --target vorlen_player    (DIR/web/vorlen-player.wasm)
# Emscripten's own toolchain file, and on top of it what a small module for
# a page needs: no threads, no C++ exceptions (an allocation that fails
# aborts), no run-time type information, optimised for size. The flags are
# in the compile rules, as nothing given on the command line may drop them.
# em++'s JavaScript optimiser needs acorn, which Debian's node-acorn puts in
# /usr/share/nodejs: given to every link as NODE_PATH. Emscripten's
# libraries come from Debian's prebuilt, frozen cache.
# The host's flags in the environment (a package build's hardening: the
# stack protector, _FORTIFY_SOURCE, -z relro) are for native programs; a
# module for a page has neither their C library's checks nor an ELF
# linker, and fails to link with them: they are not taken.
foreach(vorlen_variable CFLAGS CXXFLAGS CPPFLAGS LDFLAGS)
  unset(ENV{${vorlen_variable}})
endforeach()
set(vorlen_emscripten_missing "install emscripten, nodejs and node-acorn")
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/emscripten.cmake)

set(vorlen_flags "-Os -fno-exceptions -fno-rtti")
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILE_OBJECT "<CMAKE_${lang}_COMPILER> <DEFINES> <INCLUDES> <FLAGS> ${vorlen_flags} -o <OBJECT> -c <SOURCE>")
  set(CMAKE_${lang}_LINK_EXECUTABLE
    "${CMAKE_COMMAND} -E env NODE_PATH=${vorlen_node_path} <CMAKE_${lang}_COMPILER> <FLAGS> <CMAKE_${lang}_LINK_FLAGS> ${vorlen_flags} <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
endforeach()
