# SPDX-License-Identifier: MIT
# Read by ctest after the real-window tests are listed. These time the game
# closely and run alone, whatever the others do.
set_tests_properties(FrameCap.ASignalEndsTheGameWithinFiftyMillisecondsAtOneFrameASecond PROPERTIES RUN_SERIAL TRUE)
