// SPDX-License-Identifier: MIT
// A pausable game in the real frame loop, headless: a scripted screen, the
// timer's ticks and the keys set pass by pass, and what each pass ran, drew
// and presented written down. Paused ticks never reach the screen and are
// dropped; the last picture stays, with the sign over it; a fresh pause key
// or ESC ends the pause, and the tick that ends it runs at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/frame_loop.h"
#include "app/pause.h"
#include "app/presentation.h"
#include "core/flags.h"
#include "core/resources.h"
#include "support/headless.h"

namespace {

// What the player and the timer do before one pass of the loop.
struct Pass {
    int ticks = 0;              // ticks the timer adds
    bool p = false;             // P held during the pass
    bool esc = false;           // ESC held during the pass
    bool p_after_update = false;  // P pressed as the pass's first update ends
    bool pause_key_press = false; // one press of the Pause key (the library flips its state)
    bool focus_lost = false;    // the window loses the focus
    bool focus_back = false;    // the window gets it back
    bool scribble = false;      // something else paints the display before the pass
};

std::vector<Pass> script;
std::size_t next_pass;
int updates_this_pass;
int draws;
std::vector<std::string> passes;  // one line per pass: what ran, then what was shown

int marker(int n)
{
    return makecol(20 + 10 * n, 120, 220);
}

// Which draw's picture the display shows, and whether the sign is over it.
std::string shown()
{
    static BITMAP *expected = create_bitmap(SCREEN_W_PX, SCREEN_H_PX);
    for (int n = draws; n >= 1; --n) {
        clear_to_color(expected, marker(n));
        int plain = 0, signed_ = 0, all = 0;
        draw_pause_sign(expected);
        for (int y = 0; y < SCREEN_H_PX; y += 3)
            for (int x = 0; x < SCREEN_W_PX; x += 3, ++all) {
                const int got = getpixel(screen, x, y);
                signed_ += got == getpixel(expected, x, y);
                plain += got == marker(n);
            }
        if (plain == all)
            return "shows " + std::to_string(n);
        if (signed_ == all)
            return "shows " + std::to_string(n) + " paused";
    }
    return "shows something else";
}

struct ScriptedScreen {
    static void enter() {}
    static bool is_finished()
    {
        if (next_pass > 0)
            passes.back() += shown();
        if (next_pass == script.size() || quit_requested)
            return true;
        const Pass &p = script[next_pass++];
        passes.emplace_back();
        updates_this_pass = 0;
        key[KEY_P] = p.p;
        key[KEY_ESC] = p.esc;
        if (p.pause_key_press)
            key[KEY_PAUSE] = !key[KEY_PAUSE];
        if (p.focus_lost)
            note_focus_lost();
        if (p.focus_back)
            note_focus_back();
        if (p.scribble)
            clear_to_color(screen, makecol(1, 2, 3));
        tick_counter.fetch_add(p.ticks);
        return false;
    }
    static void update()
    {
        passes.back() += key[KEY_ESC] ? "update with ESC, " : "update, ";
        if (key[KEY_ESC])
            quit_requested = true;
        if (++updates_this_pass == 1 && script[next_pass - 1].p_after_update)
            key[KEY_P] = 1;
    }
    static void draw()
    {
        ++draws;
        clear_to_color(back_buffer, marker(draws));
        passes.back() += "draw, ";
    }
};

struct PauseCase {
    const char *name;
    std::vector<Pass> script;
    std::vector<std::string> expected;  // per pass
    int ticks_left;
};

void PrintTo(const PauseCase &c, std::ostream *os)
{
    *os << c.name;
}

class PausedGame : public testing::TestWithParam<PauseCase> {
protected:
    void SetUp() override
    {
        release_all_input();
        passes.clear();
        next_pass = 0;
        draws = 0;
        quit_requested = false;
        tick_counter.store(0);
        use_presentation(1, 0);
    }
    void TearDown() override
    {
        release_all_input();
        note_focus_back();
        quit_requested = false;
        tick_counter.store(0);
    }
};

Pass ticks(int n)
{
    Pass p;
    p.ticks = n;
    return p;
}
Pass with_p(Pass p)
{
    p.p = true;
    return p;
}
Pass with_esc(Pass p)
{
    p.esc = true;
    return p;
}

TEST_P(PausedGame, RunsDrawsAndShowsPassByPass)
{
    const PauseCase &c = GetParam();
    script = c.script;

    run_screen<ScriptedScreen, PausableEdge<PlainEdge>>();

    EXPECT_EQ(passes, c.expected);
    EXPECT_EQ(tick_counter.load(), c.ticks_left);
    EXPECT_FALSE(game_paused() && c.expected.back().find("paused") == std::string::npos);
}

Pass focus_lost(Pass p)
{
    p.focus_lost = true;
    return p;
}
Pass focus_back(Pass p)
{
    p.focus_back = true;
    return p;
}
Pass pause_key(Pass p)
{
    p.pause_key_press = true;
    return p;
}
Pass scribbled(Pass p)
{
    p.scribble = true;
    return p;
}
Pass p_during_first_update(Pass p)
{
    p.p_after_update = true;
    return p;
}

const PauseCase pause_cases[] = {
    {"PressedPausesAndPressedAgainGoesOn",
     {ticks(1), with_p(ticks(1)), with_p(ticks(2)), ticks(1), ticks(3), with_p(ticks(1)), ticks(1)},
     {"update, draw, shows 1",
      // Paused before its tick: the picture already shows the game as it is.
      "shows 1 paused", "shows 1 paused", "shows 1 paused", "shows 1 paused",
      // The press that goes on runs its tick at once; the paused ones are gone.
      "update, draw, shows 2", "update, draw, shows 3"},
     0},
    {"PauseAfterATickOfThePassDrawsTheGameAsItIsOnce",
     {ticks(1), p_during_first_update(ticks(3)), with_p(ticks(1)), with_p(ticks(0)), ticks(1)},
     {"update, draw, shows 1", "update, draw, shows 2 paused", "shows 2 paused", "shows 2 paused",
      "shows 2 paused"},
     0},
    {"PressHeldFromTheScreenBeforeWaitsToBeReleased",
     {with_p(ticks(1)), with_p(ticks(1)), ticks(1), with_p(ticks(1)), with_p(ticks(1))},
     {"update, draw, shows 1", "update, draw, shows 2", "update, draw, shows 3", "shows 3 paused",
      "shows 3 paused"},
     0},
    {"HeldPauseKeyDoesNotGoOnUntilPressedAfresh",
     {ticks(1), with_p(ticks(1)), with_p(ticks(1)), with_p(ticks(1)), ticks(1), with_p(ticks(1))},
     {"update, draw, shows 1", "shows 1 paused", "shows 1 paused", "shows 1 paused", "shows 1 paused",
      "update, draw, shows 2"},
     0},
    {"NoTickWhilePausedStillPresents",
     {ticks(1), with_p(ticks(1)), ticks(0), ticks(0)},
     {"update, draw, shows 1", "shows 1 paused", "shows 1 paused", "shows 1 paused"},
     0},
    // Once the paused picture is up nothing is presented until the pause
    // ends: the loop waits from tick to tick instead of drawing.
    {"PausedPictureIsPresentedOnceThenLeftAlone",
     {ticks(1), with_p(ticks(1)), scribbled(ticks(1)), ticks(2), with_p(ticks(1)), ticks(1)},
     {"update, draw, shows 1", "shows 1 paused", "shows something else", "shows something else",
      "update, draw, shows 2", "update, draw, shows 3"},
     0},
    {"TicksPendingWhenPausedAreDropped",
     {ticks(1), with_p(ticks(40))},
     {"update, draw, shows 1", "shows 1 paused"},
     0},
    {"FreshEscapeGoesOnAndItsTickSeesIt",
     {ticks(1), with_p(ticks(1)), ticks(1), with_esc(ticks(2)), ticks(1)},
     {"update, draw, shows 1", "shows 1 paused", "shows 1 paused", "update with ESC, draw, shows 2"},
     0},
    {"EscapeHeldWhenPausedDoesNotGoOn",
     {ticks(1), with_esc(with_p(ticks(1))), with_esc(ticks(1)), ticks(1), with_esc(ticks(1))},
     {"update, draw, shows 1", "shows 1 paused", "shows 1 paused", "shows 1 paused",
      "update with ESC, draw, shows 2"},
     0},
    // The library keeps the Pause key as a toggle: one press flips its
    // state and no release comes. Each press counts once.
    {"PauseKeyPausesAtOnePressAndGoesOnAtTheNext",
     {ticks(1), ticks(1), pause_key(ticks(1)), ticks(1), ticks(1), pause_key(ticks(1)), ticks(1),
      pause_key(ticks(1))},
     {"update, draw, shows 1", "update, draw, shows 2", "shows 2 paused", "shows 2 paused", "shows 2 paused",
      "update, draw, shows 3", "update, draw, shows 4", "shows 4 paused"},
     0},
    {"FocusLostPausesAndItsReturnDoesNotGoOn",
     {ticks(1), focus_lost(ticks(1)), ticks(1), focus_back(ticks(1)), ticks(1), with_p(ticks(1))},
     {"update, draw, shows 1", "shows 1 paused", "shows 1 paused", "shows 1 paused", "shows 1 paused",
      "update, draw, shows 2"},
     0},
    // What the library sends when the window is given the focus it had.
    {"FocusLostAndBackBetweenTwoTicksPausesNothing",
     {ticks(1), focus_back(focus_lost(ticks(1))), ticks(1)},
     {"update, draw, shows 1", "update, draw, shows 2", "update, draw, shows 3"},
     0},
    {"FocusLostWhilePausedDoesNotPauseAgainAfterwards",
     {ticks(1), with_p(ticks(1)), focus_lost(ticks(1)), ticks(1), with_p(ticks(1)), ticks(1),
      focus_back(ticks(1))},
     {"update, draw, shows 1", "shows 1 paused", "shows 1 paused", "shows 1 paused", "update, draw, shows 2",
      "update, draw, shows 3", "update, draw, shows 4"},
     0},
};

INSTANTIATE_TEST_SUITE_P(Cases, PausedGame, testing::ValuesIn(pause_cases),
                         [](const testing::TestParamInfo<PauseCase> &info) { return info.param.name; });

// A focus lost before the game (on the title menu) does not pause it.
TEST_F(PausedGame, FocusLostBeforeTheGameIsForgotten)
{
    note_focus_lost();
    script = {ticks(1), ticks(1)};
    run_screen<ScriptedScreen, PausableEdge<PlainEdge>>();
    EXPECT_EQ(passes, (std::vector<std::string>{"update, draw, shows 1", "update, draw, shows 2"}));
}

// The sign: the word in the game's font, white on a black box in the middle
// of the picture, and nothing else of the picture changed.
TEST(PauseSign, WhiteWordOnABlackBoxInTheMiddle)
{
    BITMAP *picture = create_bitmap(SCREEN_W_PX, SCREEN_H_PX);
    const int backdrop = makecol(90, 160, 40);
    clear_to_color(picture, backdrop);
    draw_pause_sign(picture);

    int left = SCREEN_W_PX, right = -1, top = SCREEN_H_PX, bottom = -1;
    long white_pixels = 0, other = 0;
    for (int y = 0; y < SCREEN_H_PX; ++y)
        for (int x = 0; x < SCREEN_W_PX; ++x) {
            const int c = getpixel(picture, x, y);
            if (c == backdrop)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            white_pixels += c == white;
            other += c != white && c != black;
        }
    ASSERT_GE(right, left) << "nothing was drawn";
    EXPECT_EQ(other, 0) << "the sign is only black and white";
    // Centred, to a pixel.
    EXPECT_LE(std::abs((left + right) - (SCREEN_W_PX - 1)), 1);
    EXPECT_LE(std::abs((top + bottom) - (SCREEN_H_PX - 1)), 1);
    // A box: every pixel inside the changed area is the sign's, and its
    // rim is black all round, so the word never touches the game's picture.
    long inside_backdrop = 0, rim_not_black = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) {
            inside_backdrop += getpixel(picture, x, y) == backdrop;
            const bool rim = y == top || y == bottom || x == left || x == right;
            rim_not_black += rim && getpixel(picture, x, y) != black;
        }
    EXPECT_EQ(inside_backdrop, 0);
    EXPECT_EQ(rim_not_black, 0);
    // The word is the font's "paused", drawn white.
    BITMAP *word = create_bitmap(text_length(game_font, "paused"), text_height(game_font));
    clear_to_color(word, black);
    textout_ex(word, game_font, "paused", 0, 0, white, -1);
    long word_white = 0;
    for (int y = 0; y < word->h; ++y)
        for (int x = 0; x < word->w; ++x)
            word_white += getpixel(word, x, y) == white;
    EXPECT_EQ(white_pixels, word_white);
    EXPECT_GT(word_white, 0);
    EXPECT_GE(right - left + 1, word->w + 8) << "room around the word";
    EXPECT_GE(bottom - top + 1, word->h + 4);
    destroy_bitmap(word);
    destroy_bitmap(picture);
}

}  // namespace
