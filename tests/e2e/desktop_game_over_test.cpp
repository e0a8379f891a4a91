// SPDX-License-Identifier: MIT
// The score screen's clean ends: SIGINT, SIGTERM, SIGHUP and the window's
// close button. The screen is a whole minute's game away, so the four games
// run side by side, each on an X server of its own.
#include <gtest/gtest.h>

#include <csignal>
#include <thread>
#include <vector>

#include "e2e/desktop_steps.h"
#include "e2e/window_harness.h"

using namespace e2e;

namespace {

const Ms STEP_LIMIT(15000);
const Ms END_LIMIT(5000);
constexpr int CLOSE_BUTTON = 0;

struct GameOverEnd {
    const char *name;
    int signal;     // or CLOSE_BUTTON: WM_DELETE_WINDOW to the game's window
    int delay_ms;   // after the score screen showed
};

const GameOverEnd ENDS[] = {
    {"SIGINT", SIGINT, 150},
    {"SIGTERM", SIGTERM, 700},
    {"SIGHUP", SIGHUP, 20},
    {"close button", CLOSE_BUTTON, 400},
};

struct Outcome {
    bool reached = false;
    ExitResult result;
    std::string output;
    bool window_left = false;
    bool library_handler = false;
};

Outcome end_on_game_over(const GameOverEnd &end)
{
    Outcome o;
    WindowHarness h;
    if (!h.display_ready())
        return o;
    GameOptions options;
    if (end.signal == CLOSE_BUTTON)
        options.args = {"--window"};
    h.start_game(options);
    // In a window without a window manager the keys go to the window under the pointer.
    h.move_mouse(600, 460);
    o.reached = reach_game_over(h, STEP_LIMIT);
    const unsigned long window = h.game_window();
    if (o.reached) {
        std::this_thread::sleep_for(Ms(end.delay_ms));
        if (end.signal == CLOSE_BUTTON)
            h.send_close_request(window);
        else
            kill(h.game_pid(), end.signal);
    }
    o.result = h.wait_exit(END_LIMIT);
    o.output = "\nstdout:\n" + h.game_stdout() + "\nstderr:\n" + h.game_stderr();
    o.window_left = !h.mapped_windows().empty();
    o.library_handler = library_handler_ran(h);
    return o;
}

TEST(GameOverScreen, EndsCleanlyOnEachSignalAndTheCloseButton)
{
    ASSERT_NE(asset_font(), nullptr) << "data/bmp/font.pcx does not load";
    draw_step_pictures();
    constexpr size_t COUNT = sizeof ENDS / sizeof ENDS[0];
    std::vector<Outcome> outcomes(COUNT);
    std::vector<std::thread> runs;
    for (size_t i = 0; i < COUNT; ++i)
        runs.emplace_back([&outcomes, i] { outcomes[i] = end_on_game_over(ENDS[i]); });
    for (std::thread &t : runs)
        t.join();

    for (size_t i = 0; i < COUNT; ++i) {
        const GameOverEnd &end = ENDS[i];
        const Outcome &o = outcomes[i];
        SCOPED_TRACE(std::string(end.name) + " " + std::to_string(end.delay_ms) + " ms after the score showed");
        EXPECT_TRUE(o.reached) << "no score screen; game " << o.result << o.output;
        if (!o.reached)
            continue;
        if (end.signal == CLOSE_BUTTON) {
            EXPECT_TRUE(o.result.exited_with(0)) << "game " << o.result << o.output;
        } else {
            const bool by_signal =
                o.result.kind == ExitResult::SIGNALLED && o.result.code == end.signal && !o.result.core_dumped;
            EXPECT_TRUE(by_signal || o.result.exited_with(128 + end.signal)) << "game " << o.result << o.output;
        }
        EXPECT_FALSE(o.library_handler) << o.output;
        EXPECT_FALSE(o.window_left) << "a window is still mapped";
        for (const char *mark : {"Sanitizer", "runtime error:"})
            EXPECT_EQ(o.output.find(mark), std::string::npos) << o.output;
    }
}

}  // namespace
