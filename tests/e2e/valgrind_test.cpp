// SPDX-License-Identifier: MIT
// The real program under valgrind memcheck in a real window: two short games
// with keys held, left with ESC, then out through the title menu. Memcheck
// must see no invalid read, write or free, in the game or in the library.
#include <gtest/gtest.h>

#include <string>

#include "e2e/expected_frame.h"
#include "e2e/game_steps.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

// The game runs some twenty times slower under valgrind: its frames, between
// which it reads the keys, last long enough to miss a short press. Held
// longer than X's auto-repeat delay (660 ms), a key would press itself again.
const Ms STEP_LIMIT(30000);
const Ms HOLD(400);

class UnderValgrind : public WindowTest {};

TEST_F(UnderValgrind, TwoShortGamesMakeNoInvalidAccess)
{
    const std::string log = h.scratch() + "/memcheck.log";
    GameOptions options;
    options.program = "/usr/bin/valgrind";
    // Fair scheduling: valgrind runs one thread at a time, and the busy frame
    // loop would otherwise starve the library's timer and input threads.
    options.args = {"--tool=memcheck", "--fair-sched=yes", "--log-file=" + log, "--num-callers=24", game_path()};
    ASSERT_TRUE(h.start_game(options));
    ASSERT_TRUE(h.wait_for(shows_intro, STEP_LIMIT).found) << game_output() << read_file(log);

    ASSERT_TRUE(intro_to_play(h, STEP_LIMIT, HOLD)) << read_file(log);
    h.hold_key("w", HOLD);
    h.hold_key("Right", HOLD);
    ASSERT_TRUE(press_until(h, "Escape", shows_title, STEP_LIMIT, HOLD)) << read_file(log);
    ASSERT_TRUE(press_until(h, "space", shows_play, STEP_LIMIT, HOLD)) << read_file(log);
    h.hold_key("a", HOLD);
    h.hold_key("Down", HOLD);
    ASSERT_TRUE(play_to_exit(h, STEP_LIMIT, HOLD)) << read_file(log);
    const ExitResult r = h.wait_exit(STEP_LIMIT);
    EXPECT_TRUE(r.exited_with(0)) << r << game_output();

    const std::string report = read_file(log);
    ASSERT_NE(report.find("ERROR SUMMARY"), std::string::npos) << report;
    for (const char *fault : {"Invalid read", "Invalid write", "Invalid free", "Mismatched free",
                              "Source and destination overlap", "Jump to the invalid address"})
        EXPECT_EQ(report.find(fault), std::string::npos) << fault << "\n" << report;
    EXPECT_NE(report.find("ERROR SUMMARY: 0 errors"), std::string::npos) << report;
}

}  // namespace
