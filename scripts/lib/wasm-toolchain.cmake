# SPDX-License-Identifier: MIT
# WebAssembly programs that node runs, built with Debian's emscripten:
#   cmake -S . -B DIR -DCMAKE_TOOLCHAIN_FILE=scripts/lib/wasm-toolchain.cmake
#   node DIR/PROGRAM.js ARGS...      (PROGRAM.wasm beside it)
# Emscripten's own toolchain file, and on top of it what these programs need:
# - the machine's real files (NODERAWFS), and node's exit status that of
#   main() or exit() (EXIT_RUNTIME);
# - the .wasm compiled as the program starts rather than loaded with fetch(),
#   which in node 18 and later takes no file path (WASM_ASYNC_COMPILATION=0):
#   plain `node` runs them;
# - C++ exceptions caught (-fexceptions; emscripten's default is to abort);
# - real threads: compiled and linked with -pthread, main() on a thread of
#   its own so that it may wait for the others (PROXY_TO_PTHREAD), and memory
#   that grows as needed;
# - em++'s JavaScript optimiser needs acorn, which Debian's node-acorn puts
#   in /usr/share/nodejs: on the module path of Debian's own node only, so
#   given to every link as NODE_PATH.
# The flags are in the compile and link rules, as nothing given on the
# command line (CMAKE_CXX_FLAGS, CMAKE_EXE_LINKER_FLAGS) may drop them.
# Emscripten's libraries come from its cache, Debian's prebuilt one in
# /usr/share/emscripten/cache: frozen (FROZEN_CACHE in its config), so only
# read, by root and by any other user alike.
set(vorlen_emscripten_missing "install emscripten and node-acorn (scripts/install-deps.sh --exactness)")
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/emscripten.cmake)

set(vorlen_link "-fexceptions -pthread -sPROXY_TO_PTHREAD=1 -sEXIT_RUNTIME=1 -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0")
string(APPEND vorlen_link " -sALLOW_MEMORY_GROWTH=1 -Wno-pthreads-mem-growth -sENVIRONMENT=node")
foreach(lang C CXX)
  set(CMAKE_${lang}_COMPILE_OBJECT "<CMAKE_${lang}_COMPILER> <DEFINES> <INCLUDES> <FLAGS> -fexceptions -pthread -o <OBJECT> -c <SOURCE>")
  set(CMAKE_${lang}_LINK_EXECUTABLE
    "${CMAKE_COMMAND} -E env NODE_PATH=${vorlen_node_path} <CMAKE_${lang}_COMPILER> <FLAGS> <CMAKE_${lang}_LINK_FLAGS> ${vorlen_link} <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
endforeach()
