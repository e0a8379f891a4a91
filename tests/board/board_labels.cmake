# SPDX-License-Identifier: MIT
# Read by ctest once the board's unit tests are listed (in board/tests and in
# tests/board): each gets the label board beside unit, so that `ctest -L
# board` runs every test of the board. A list given to gtest_discover_tests'
# PROPERTIES loses its second item on the way to the file it writes.
foreach(name IN LISTS board_tests_TESTS board_storage_tests_TESTS)
  set_tests_properties("${name}" PROPERTIES LABELS "unit;board")
endforeach()
