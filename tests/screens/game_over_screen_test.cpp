// SPDX-License-Identifier: MIT
// The game-over screen: how SPACE and ESC close it, and the two score lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "core/flags.h"
#include "core/resources.h"
#include "rules/play_state.h"
#include "screens/game_over_screen.h"
#include "support/headless.h"

namespace {

// The key array and the tick counter are globals that outlive a test, so both are put back here.
// The flags quit_requested, screen_done and esc_latch are not: a test that reads them has to call
// GameOverScreen::enter() first.
class GameOver : public testing::Test {
protected:
    void SetUp() override { release_all_input(); }
    void TearDown() override
    {
        release_all_input();
        tick_counter.store(0);
    }
};

TEST_F(GameOver, EnterClearsFlagsDropsTicksAndSetsTheEscLatch)
{
    quit_requested = true;
    screen_done = true;
    esc_latch = false;
    tick_counter.store(9);

    // Each value above is the opposite of what enter() must leave, so an assignment it skips shows
    // up below.
    GameOverScreen::enter();

    EXPECT_FALSE(quit_requested);
    EXPECT_FALSE(screen_done);
    EXPECT_TRUE(esc_latch);
    EXPECT_EQ(tick_counter.load(), 0);
    EXPECT_FALSE(GameOverScreen::is_finished());
}

// Keys per tick, from entry on; the tick at which the screen first wants to
// close (1 = first tick), 0 for never.
struct KeyCase {
    const char *name;
    // Put down before enter() and, for ESC and SPACE, lifted again at the first tick unless that
    // tick lists them too.
    std::vector<int> held_at_entry;
    std::vector<std::vector<int>> ticks;
    int closes_at;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in a failure
// instead of its raw bytes.
void PrintTo(const KeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class GameOverKeys : public GameOver, public testing::WithParamInterface<KeyCase> {};

TEST_P(GameOverKeys, ClosesOnSpaceOrAFreshEsc)
{
    const KeyCase &c = GetParam();
    for (int k : c.held_at_entry)
        key[k] = 1;
    GameOverScreen::enter();

    int closed_at = 0;
    for (size_t i = 0; i < c.ticks.size() && !closed_at; ++i) {
        // Only these two keys are lifted between ticks; any other key named in a case would stay
        // down for the rest of it.
        key[KEY_ESC] = key[KEY_SPACE] = 0;
        for (int k : c.ticks[i])
            key[k] = 1;
        GameOverScreen::update();
        if (GameOverScreen::is_finished())
            closed_at = static_cast<int>(i) + 1;
    }

    EXPECT_EQ(closed_at, c.closes_at);
}

// In the held ESC case, ticks 1 to 3 find the latch still set, tick 4 has the key up and clears
// it, and tick 5 counts as a new press, hence 5.
const KeyCase key_cases[] = {
    {"NoKeysNeverClose", {}, {{}, {}, {}}, 0},
    {"SpaceHeldFromTheGameClosesAtTheFirstTick", {KEY_SPACE}, {{KEY_SPACE}}, 1},
    {"EscHeldFromTheGameNeedsReleaseAndPress", {KEY_ESC},
     {{KEY_ESC}, {KEY_ESC}, {KEY_ESC}, {}, {KEY_ESC}}, 5},
    {"FreshEscClosesAtThatTick", {}, {{}, {KEY_ESC}}, 2},
    {"FreshEscAndSpaceTogether", {}, {{KEY_ESC, KEY_SPACE}}, 1},
    {"SpaceWhileEscStillHeld", {KEY_ESC}, {{KEY_ESC}, {KEY_ESC, KEY_SPACE}}, 2},
};

INSTANTIATE_TEST_SUITE_P(Cases, GameOverKeys, testing::ValuesIn(key_cases),
                         [](const testing::TestParamInfo<KeyCase> &info) { return info.param.name; });

TEST_F(GameOver, EscLatchFollowsTheKeyEveryTick)
{
    GameOverScreen::enter();
    // enter() sets the latch even with ESC up, so one tick without the key is needed before a
    // press can count.
    key[KEY_ESC] = 0;
    GameOverScreen::update();
    EXPECT_FALSE(esc_latch);
    key[KEY_ESC] = 1;
    GameOverScreen::update();
    EXPECT_TRUE(esc_latch);
    EXPECT_TRUE(quit_requested);
}

struct ScoreCase {
    const char *name;
    std::int32_t score;
    const char *text;
};

void PrintTo(const ScoreCase &c, std::ostream *os)
{
    *os << c.name;
}

class GameOverDraw : public GameOver, public testing::WithParamInterface<ScoreCase> {
protected:
    void TearDown() override
    {
        // Freed here because a failing ASSERT leaves the test body early; it is still null if that
        // happens before the bitmap is made.
        if (expected)
            destroy_bitmap(expected);
        GameOver::TearDown();
    }
    BITMAP *expected = nullptr;
};

TEST_P(GameOverDraw, TwoWhiteLinesCentredOn300)
{
    const ScoreCase &c = GetParam();
    score = c.score;
    // Left in place, this would fail the text check, so the string has to be rebuilt from the
    // score by the time draw() returns.
    std::strcpy(score_text, "stale");
    GameOverScreen::enter();
    // A colour found nowhere in the expected picture, so any pixel draw() leaves untouched is a
    // mismatch.
    clear_to_color(back_buffer, makecol(90, 10, 10));

    GameOverScreen::draw();

    EXPECT_STREQ(score_text, c.text);

    // textout_centre_ex puts a text's left edge at x - length / 2.
    const char heading[] = "your final score was:";
    const int heading_left = 300 - text_length(game_font, heading) / 2;
    const int score_length = text_length(game_font, c.text);
    const int score_left = 300 - score_length / 2;
    expected = create_bitmap(640, 480);
    clear_to_color(expected, makecol(0, 0, 0));
    textout_ex(expected, game_font, heading, heading_left, 50, makecol(255, 255, 255), -1);
    textout_ex(expected, game_font, c.text, score_left, 70, makecol(255, 255, 255), -1);

    // Both start outside the screen; with no white pixel found, max_x stays -1 and the check after
    // the loops fails.
    int min_x = 640, max_x = -1;
    for (int y = 0; y < 480; ++y) {
        for (int x = 0; x < 640; ++x) {
            Rgb got = pixel_rgb(back_buffer, x, y);
            // ASSERT rather than EXPECT, so a wrong picture reports its first differing pixel and
            // not up to 307200 of them.
            ASSERT_EQ(got, pixel_rgb(expected, x, y)) << "at " << x << "," << y;
            // The score line's own rows, below the heading's.
            if (y >= std::max(70, 50 + text_height(game_font)) && got == Rgb{255, 255, 255}) {
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
            }
        }
    }
    ASSERT_GE(max_x, 0) << "score line not drawn";
    EXPECT_GE(min_x, score_left);
    // The right bound is exclusive: the last column the text may touch is score_left +
    // score_length - 1.
    EXPECT_LT(max_x, score_left + score_length);
}

INSTANTIATE_TEST_SUITE_P(Scores, GameOverDraw,
                         testing::Values(ScoreCase{"Zero", 0, "score:0"},
                                         ScoreCase{"Twelve", 12, "score:12"},
                                         ScoreCase{"Hundred", 100, "score:100"}),
                         [](const testing::TestParamInfo<ScoreCase> &info) { return info.param.name; });

}  // namespace
