// SPDX-License-Identifier: MIT
// The whole program in a real window, from the intro to its end: EXIT chosen
// on the title menu, a game left with ESC, and a game run to its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "e2e/expected_frame.h"
#include "e2e/window_harness.h"
#include "e2e/window_test.h"

using namespace e2e;

namespace {

const Ms STEP_LIMIT(15000);
// A game lasts 60 s; this leaves room for a loaded machine.
const Ms GAME_LIMIT(80000);
constexpr int MAX_SCORE = 50;

// The ink of one white line of text on the screen's rows [top, top + height).
struct Ink {
    int left = 640, right = -1;
};

Ink white_ink(const Screenshot &shot, int top, int height)
{
    Ink ink;
    for (int y = top; y < top + height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.pixel(x, y) == WHITE) {
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

const Screenshot &black_frame()
{
    static const Screenshot frame = render_expected([](BITMAP *) {});
    return frame;
}

class GameCycle : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        ASSERT_NE(asset_font(), nullptr) << "data/bmp/font.pcx does not load";
        // The candidate pictures are drawn now, not while the game's clock runs.
        play_seconds_shown(Screenshot());
        play_score_shown(Screenshot());
        final_score_shown(game_over_frame(0), MAX_SCORE);
    }

    // From the game's start to the title menu with START highlighted; the
    // intro is ended by a key, or left to run out.
    bool reach_title(bool end_intro_by_key)
    {
        h.start_game();
        if (!h.wait_for(shows_intro, STEP_LIMIT).found) {
            ADD_FAILURE() << "no intro; game " << h.wait_exit(Ms(0)) << game_output();
            return false;
        }
        if (end_intro_by_key)
            h.hold_key("x");
        return see_title("the first title menu");
    }

    bool see_title(const char *when, int selection = 0)
    {
        if (h.wait_for([=](const Screenshot &s) { return shows_title_menu(s, selection); }, STEP_LIMIT).found)
            return true;
        ADD_FAILURE() << "no title menu with " << (selection == 0 ? "START" : "EXIT")
                      << " highlighted: " << when << "; last picture kept at "
                      << keep_shot(h.screenshot(), "cycle_no_title") << "; game " << h.wait_exit(Ms(0))
                      << game_output();
        return false;
    }

    // Until the game ends, every picture must be made of the allowed ones.
    // Row by row: the display is updated in pieces, so a picture may show the
    // top of one frame over the bottom of the one before. Black rows are the
    // game's window gone as the process exits.
    void expect_only_until_exit(const std::vector<const Screenshot *> &allowed, const char *what)
    {
        const auto deadline = Clock::now() + STEP_LIMIT;
        int strangers = 0;
        while (h.game_running() && Clock::now() < deadline) {
            const Screenshot shot = h.screenshot();
            if (!shot.valid())
                continue;
            bool known = true;
            for (int y = 0; y < shot.height && known; ++y) {
                known = differences_in(shot, black_frame(), 0, y, shot.width, y + 1) == 0;
                for (const Screenshot *frame : allowed)
                    known = known || differences_in(shot, *frame, 0, y, shot.width, y + 1) == 0;
            }
            if (!known && ++strangers == 1)
                ADD_FAILURE() << "before the end only " << what << "; other picture kept at "
                              << keep_shot(shot, "cycle_before_exit");
        }
        const ExitResult r = h.wait_exit(Ms(5000));
        EXPECT_TRUE(r.exited_with(0)) << r << game_output();
    }
};

// (a) DOWN moves the highlight to EXIT, SPACE confirms it: after the
// countdown's blink and the bare title picture, the program ends with 0.
TEST_F(GameCycle, ExitChosenWithDownAndSpaceEndsTheProgramWithZero)
{
    ASSERT_TRUE(reach_title(true));
    h.hold_key("Down");
    ASSERT_TRUE(see_title("after DOWN", 1));
    const Screenshot menu = h.screenshot();
    EXPECT_EQ(menu.pixel(310, 440), WHITE) << "the EXIT box starts with a white space cell at (310, 440)";
    EXPECT_NE(menu.pixel(310, 420), WHITE) << "Start is no longer boxed";

    h.hold_key("space");
    expect_only_until_exit({&title_menu_frame(1, true), &title_menu_frame(1, false), &title_picture_frame()},
                           "the EXIT menu, blinking, and the title picture");
}

// (b) ESC on the play screen goes back to the title menu with no game-over
// screen between; ESC on the title menu then ends the program with 0.
TEST_F(GameCycle, EscapeLeavesTheGameAndThenTheProgram)
{
    ASSERT_TRUE(reach_title(true));
    h.hold_key("space");
    ASSERT_TRUE(h.wait_for(shows_play_anchor, STEP_LIMIT).found)
        << "no play screen after START; last picture kept at " << keep_shot(h.screenshot(), "cycle_no_play")
        << game_output();

    h.hold_key("Escape");
    const Wait title = h.wait_for([](const Screenshot &s) {
        return shows_title_menu(s, 0) || shows_game_over(s);
    }, STEP_LIMIT);
    EXPECT_FALSE(title.found && shows_game_over(title.shot)) << "the game-over screen showed after ESC";
    ASSERT_TRUE(title.found && shows_title_menu(title.shot, 0))
        << "no title menu after ESC; last picture kept at " << keep_shot(h.screenshot(), "cycle_escape")
        << game_output();
    ASSERT_TRUE(h.game_running()) << "ESC on the play screen ended the program: " << h.wait_exit(Ms(0));

    h.hold_key("Escape");
    expect_only_until_exit({&title_menu_frame(0)}, "the title menu");
}

// (c) A game left to run its 60 seconds: the clock counts down to the end,
// the game-over screen shows the final score until SPACE, and the title
// menu follows, from which ESC ends the program.
TEST_F(GameCycle, GameRunToItsEndShowsTheFinalScoreThenTheTitleMenu)
{
    ASSERT_TRUE(reach_title(false));
    h.hold_key("space");
    ASSERT_TRUE(h.wait_for(shows_play_anchor, STEP_LIMIT).found)
        << "no play screen after START; last picture kept at " << keep_shot(h.screenshot(), "cycle_no_play")
        << game_output();

    // Read the play screen's two lines for as long as it shows (with no key
    // held nothing but the texts reaches their corner): the seconds never go
    // up, the score never goes down. A picture caught while the display was
    // half updated may match neither screen; several in a row mean that the
    // play screen gave way to something else.
    int seconds = 61, score = 0, readings = 0, unknown_in_a_row = 0;
    Screenshot shot;
    const auto deadline = Clock::now() + GAME_LIMIT;
    for (;;) {
        shot = h.screenshot();
        if (shows_game_over(shot) || !h.game_running() || Clock::now() >= deadline)
            break;
        const int n = play_score_shown(shot);
        if (n < 0) {
            if (shot.valid() && ++unknown_in_a_row == 5)
                break;
            continue;
        }
        unknown_in_a_row = 0;
        EXPECT_GE(n, score) << "the score went down";
        score = n;
        const int s = play_seconds_shown(shot);
        if (s >= 0) {
            EXPECT_LE(s, seconds) << "the clock went back";
            seconds = s;
            ++readings;
        }
    }
    ASSERT_TRUE(shows_game_over(shot)) << "the play screen gave way to another than the game-over screen; kept at "
                                       << keep_shot(shot, "cycle_no_game_over") << "; game " << h.wait_exit(Ms(0))
                                       << game_output();
    EXPECT_GT(readings, 0);
    EXPECT_LE(seconds, 3) << "the game ended with time left";
    const Wait whole = h.wait_for([](const Screenshot &s) { return final_score_shown(s, MAX_SCORE) >= 0; },
                                  Ms(5000));
    ASSERT_TRUE(whole.found) << "the picture matches no score from 0 to " << MAX_SCORE << "; kept at "
                             << keep_shot(h.screenshot(), "cycle_game_over");
    shot = whole.shot;
    const int final_score = final_score_shown(shot, MAX_SCORE);
    EXPECT_GE(final_score, score) << "lower than the score last seen during the game";

    // Both lines white, centred on x = 300, tops at y = 50 and y = 70.
    const struct {
        std::string text;
        int top;
    } lines[] = {{"your final score was:", 50}, {"score:" + std::to_string(final_score), 70}};
    for (const auto &l : lines) {
        const int length = text_length(asset_font(), l.text.c_str());
        const int box_left = 300 - length / 2;
        const Ink ink = white_ink(shot, l.top, text_height(asset_font()));
        EXPECT_GE(ink.left, box_left) << l.text;
        EXPECT_LT(ink.right, box_left + length) << l.text;
        EXPECT_LE(ink.left - box_left, 8) << l.text;
        EXPECT_LE(box_left + length - 1 - ink.right, 8) << l.text;
    }

    // The screen waits for the player.
    std::this_thread::sleep_for(Ms(1000));
    EXPECT_EQ(final_score_shown(h.screenshot(), MAX_SCORE), final_score) << "the final score did not stay";

    h.hold_key("space");
    ASSERT_TRUE(see_title("after SPACE on the game-over screen"));
    h.hold_key("Escape");
    expect_only_until_exit({&title_menu_frame(0)}, "the title menu");
}

}  // namespace
