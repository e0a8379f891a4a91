# SPDX-License-Identifier: MIT
# Read by ctest once the real-window tests are listed: how they share the
# machine. Each test has an X server and a game of its own and mostly waits
# on the game's 60 Hz clock, so by default they run side by side (ctest -j).
# A test is named here, by a pattern of its full name, only when it needs
# something else.

# Whole games last a minute or more: started first, with the short tests
# filling in around them, they do not hold up the end of the run. Figures
# are seconds of a quiet serial run (ctest keeps its own once it has run).
# Every real-window test starts before the unit tests, which are short and
# only need the processor.
set(vorlen_e2e_COST
  "." 5
  "^ReplayWindow\\.WholeGame" 130
  "^PauseWindow\\.RecordedGameWithPauses" 135
  "^GameCycle\\.GameRunToItsEnd" 70
  "^GameOverScreen\\." 70
  "^ScoresWindow\\.AGameRunToItsEnd" 70
  "^ScoresWindow\\.AScoreThatCouldNotBeKept" 80
  "^ReplayWindow\\.GamesLeftWithEscape" 30
  "^BoardWindow\\.A" 20
  "^BoardWindow\\.ASlowBoard" 30
  "^UnderValgrind\\." 25)

# Tests that keep more than one game busy count as more than one job of
# ctest -j: four games at once; a game at twice and three times the size on
# a 1920x1080 screen beside the usual one; a game under valgrind.
set(vorlen_e2e_PROCESSORS
  "^GameOverScreen\\." 4
  "^Scaling\\." 2
  "^UnderValgrind\\." 2)

# Later patterns win over earlier ones.
foreach(test IN LISTS e2e_tests_TESTS)
  foreach(property COST PROCESSORS)
    set(pairs ${vorlen_e2e_${property}})
    while(pairs)
      list(POP_FRONT pairs pattern value)
      if(test MATCHES "${pattern}")
        set_tests_properties("${test}" PROPERTIES ${property} ${value})
      endif()
    endwhile()
  endforeach()
endforeach()

# Tests that time the game closely run alone, whatever the others do.
set_tests_properties(FrameCap.ASignalEndsTheGameLongBeforeTheNextFrameAtOneFrameASecond
  PROPERTIES RUN_SERIAL TRUE)
# A paused game ends within a second of the request; a game left with ESC
# while paused runs at most one tick after the one that saw it, which a
# pass preempted for longer than a tick would break.
set_tests_properties(Requests/PausedGameEnds.AtOnceAndTheGameIsKept/Sigterm
  Requests/PausedGameEnds.AtOnceAndTheGameIsKept/CloseButton
  PauseWindow.RecordedGameLeftWhilePausedEndsOnItsEscapeTick
  PROPERTIES RUN_SERIAL TRUE)
# The intro's early end and its two seconds are told apart by when the
# pictures were taken; a machine busy with other games blurs the two.
foreach(test IN LISTS e2e_tests_TESTS)
  if(test MATCHES "IntroEnds\\.|^IntroWindow\\.ShowsAboutTwoSeconds")
    set_tests_properties("${test}" PROPERTIES RUN_SERIAL TRUE)
  endif()
endforeach()
