// SPDX-License-Identifier: MIT
#pragma once
// Steps shared by the desktop tests: walking a started game to a screen, and
// what every clean end leaves behind.
#include <string>

#include "e2e/expected_frame.h"
#include "e2e/game_steps.h"
#include "e2e/window_harness.h"

namespace e2e {

inline bool shows_start_highlighted(const Screenshot &shot)
{
    return shows_title_menu(shot, 0);
}

// Draws every picture the steps below compare with, so that none is drawn
// while a game's clock runs (and none on two threads at once).
inline void draw_step_pictures()
{
    asset_font();
    shows_intro(Screenshot());
    shows_title_menu(Screenshot(), 0);
    shows_title(Screenshot());
    shows_play(Screenshot());
    shows_game_over(Screenshot());
}

// From a started game to the title menu with START highlighted, the intro
// ended by a key.
inline bool reach_title_menu(WindowHarness &h, Ms limit)
{
    return h.wait_for(shows_intro, limit).found && press_until(h, "x", shows_start_highlighted, limit, Ms(100));
}

inline bool reach_play(WindowHarness &h, Ms limit)
{
    return reach_title_menu(h, limit) && press_until(h, "space", shows_play, limit, Ms(100));
}

// A game left alone until its 60 seconds run out and the score screen shows.
inline bool reach_game_over(WindowHarness &h, Ms limit)
{
    if (!reach_play(h, limit))
        return false;
    // No pictures while the clock runs: other games may share the machine.
    const auto ends = Clock::now() + Ms(58000);
    while (Clock::now() < ends && h.game_running())
        std::this_thread::sleep_for(Ms(200));
    return h.wait_for(shows_game_over, limit).found;
}

// Never the library's own handler, which shuts down in the middle of a frame.
inline bool library_handler_ran(WindowHarness &h)
{
    const char mark[] = "Shutting down Allegro";
    return h.game_stdout().find(mark) != std::string::npos || h.game_stderr().find(mark) != std::string::npos;
}

}  // namespace e2e
