# SPDX-License-Identifier: MIT
# What the tree's two emscripten toolchain files (scripts/lib/wasm-toolchain
# for node programs, web/cmake/browser-toolchain for the browser's module)
# both begin with: Debian's emscripten found and its own platform file read,
# and the module path of Debian's node, where node-acorn puts the acorn
# em++'s JavaScript optimiser needs, kept in vorlen_node_path for the links
# (NODE_PATH) and set for the links of CMake's own checks, run here.
#   set(vorlen_emscripten_missing "what to install")   before including it
execute_process(COMMAND em-config EMSCRIPTEN_ROOT OUTPUT_VARIABLE vorlen_emscripten
  OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE vorlen_status)
if(NOT vorlen_status EQUAL 0 OR NOT EXISTS ${vorlen_emscripten}/cmake/Modules/Platform/Emscripten.cmake)
  message(FATAL_ERROR "No emscripten: ${vorlen_emscripten_missing}")
endif()
include(${vorlen_emscripten}/cmake/Modules/Platform/Emscripten.cmake)

set(vorlen_node_path /usr/share/nodejs)
if(DEFINED ENV{NODE_PATH} AND NOT ":$ENV{NODE_PATH}:" MATCHES ":/usr/share/nodejs:")
  string(APPEND vorlen_node_path ":$ENV{NODE_PATH}")
elseif(DEFINED ENV{NODE_PATH})
  set(vorlen_node_path "$ENV{NODE_PATH}")
endif()
set(ENV{NODE_PATH} ${vorlen_node_path})
