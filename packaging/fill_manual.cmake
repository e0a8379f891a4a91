# SPDX-License-Identifier: MIT
# Writes the manual page: the template with the version and the option and
# settings lists printed by the program's own table.
#   cmake -DLISTS=manual_lists -DTEMPLATE=vorlen.6.in -DOUTPUT=vorlen.6
#         -DVERSION=x.y.z -DDATE=yyyy-mm-dd -DDATA_PATH=dir
#         -DDATA_DIR=dir-under-the-prefix -DDOC_PATH=dir -P fill_manual.cmake
foreach(list options settings)
  execute_process(COMMAND ${LISTS} ${list}
    OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR text STREQUAL "")
    message(FATAL_ERROR "${LISTS} ${list} failed (${status})")
  endif()
  string(REGEX REPLACE "\n$" "" text "${text}")
  string(TOUPPER ${list} name)
  set(VORLEN_MANUAL_${name} "${text}")
endforeach()
set(VORLEN_VERSION "${VERSION}")
set(VORLEN_RELEASE_DATE "${DATE}")
set(VORLEN_DATA_PATH "${DATA_PATH}")
set(VORLEN_DATA_DIR "${DATA_DIR}")
set(VORLEN_DOC_PATH "${DOC_PATH}")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
