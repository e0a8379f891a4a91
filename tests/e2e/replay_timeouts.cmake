# SPDX-License-Identifier: MIT
# Read by ctest after the real-window tests are listed. A whole game recorded
# and then replayed takes two minutes of game time alone, more than the
# limit the other real-window tests share.
set_tests_properties(ReplayWindow.WholeGameReplaysToTheSameGameOverPicture PROPERTIES TIMEOUT 300)
# A replay claiming the most ticks a game may hold is checked before its
# window opens: seconds on a quiet machine, far more on a loaded one.
foreach(request CtrlC Sigterm CloseButton)
  set_tests_properties(ReplayAnswers.${request}WithinHalfASecondWhateverTheFileClaims PROPERTIES TIMEOUT 300)
endforeach()
