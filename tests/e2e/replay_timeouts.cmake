# SPDX-License-Identifier: MIT
# Read by ctest after the real-window tests are listed. A whole game recorded
# and then replayed takes two minutes of game time alone, more than the
# limit the other real-window tests share.
set_tests_properties(ReplayWindow.WholeGameReplaysToTheSameGameOverPicture PROPERTIES TIMEOUT 300)
