// SPDX-License-Identifier: MIT
// The title menu: latches, toggling, confirmation countdown, and the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <ostream>
#include <string>

#include "core/flags.h"
#include "core/resources.h"
#include "core/sound.h"
#include "screens/title_screen.h"
#include "support/headless.h"

namespace {

// Drives the title menu one tick at a time by writing Allegro's key array, calling
// TitleScreen::update and reading the global selection, latches, countdown and request flags. The
// Title fixture enters the menu and ticks once with the keys up, so a test begins with clear
// latches. Key tests press through hold, tick or the array itself, and use frame when it matters
// at what moment is_finished is asked. Drawing tests draw into back_buffer and compare pixels with
// title_bmp or with a picture they build. The menu's state is global, so the tests rely on enter
// and the fixture to reset it.
const int MENU_KEYS[] = {KEY_ESC, KEY_UP, KEY_DOWN, KEY_SPACE, KEY_F1};

// Also the base of the parameterised fixtures below, which reuse its setup. A derived class that
// overrides TearDown has to call this one, or the sample and the keys are not put back.
class Title : public testing::Test {
protected:
    void SetUp() override
    {
        // Keys go up before enter and the first update: one left down by an earlier test would
        // keep its latch set, and its next press would be ignored.
        release_all_input();
        controls_key_free = true;
        // A sample of our own, so every play_sweep reaches the library and counts.
        saved_sample = sweep_sample;
        // Eight bits, mono, 64 samples at 11025 Hz. saved_sample is taken before the assertion
        // because TearDown runs even when SetUp fails, and puts it back.
        own_sample = create_sample(8, 0, 11025, 64);
        ASSERT_NE(own_sample, nullptr);
        sweep_sample = own_sample;
        screen_done = false;
        TitleScreen::enter();
        // enter sets every latch; one tick with the keys up clears them.
        TitleScreen::update();
        // The counter is not reset here, so sweeps() subtracts this baseline: 3 now and 5 later
        // reads as 2. Taking it last leaves out anything played by the calls above.
        sweeps_at_start = sweeps_started;
    }
    void TearDown() override
    {
        // The global pointer goes back first, so it does not point at a destroyed sample.
        sweep_sample = saved_sample;
        destroy_sample(own_sample);
        release_all_input();
        controls_key_free = true;
    }

    // Exactly the given menu keys down, then one tick.
    static void hold(std::initializer_list<int> down)
    {
        // The list replaces the previous one: hold({KEY_UP}) after hold({KEY_SPACE}) leaves only
        // UP down. Keys outside MENU_KEYS keep their state.
        for (int k : MENU_KEYS)
            key[k] = 0;
        for (int k : down)
            key[k] = 1;
    }
    // The same key in two ticks running is one held press. An empty tick between them makes the
    // second a fresh press.
    static void tick(std::initializer_list<int> down)
    {
        hold(down);
        TitleScreen::update();
    }
    long sweeps() const { return sweeps_started - sweeps_at_start; }

    SAMPLE *saved_sample = nullptr;
    SAMPLE *own_sample = nullptr;
    long sweeps_at_start = 0;
};

TEST_F(Title, EnterResetsEverything)
{
    // Each value starts as the opposite of what enter must leave, so one that enter failed to set
    // would show. screen_done is the exception: it starts true and must stay true.
    menu_selection = 1;
    confirm_countdown = 17;
    up_latch = down_latch = space_latch = esc_latch = controls_latch = false;
    quit_requested = start_requested = controls_requested = true;
    screen_done = true;

    TitleScreen::enter();

    EXPECT_EQ(menu_selection, 0);
    EXPECT_EQ(confirm_countdown, 0);
    EXPECT_TRUE(up_latch);
    EXPECT_TRUE(down_latch);
    EXPECT_TRUE(space_latch);
    EXPECT_TRUE(esc_latch);
    EXPECT_TRUE(controls_latch);
    EXPECT_FALSE(quit_requested);
    EXPECT_FALSE(start_requested);
    EXPECT_FALSE(controls_requested);
    EXPECT_TRUE(screen_done) << "the intro's flag is not the menu's to clear";
    // With the requests cleared and screen_done still true, this shows that the menu does not end
    // on the intro's flag.
    EXPECT_FALSE(TitleScreen::is_finished());
}

struct HeldKeyCase {
    const char *name;
    int scancode;
    // What a fresh press does once the key has been released.
    int selection;
    bool start;
    bool quit;
    int countdown;
    long sweeps;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name in its messages
// instead of the bytes of the struct.
void PrintTo(const HeldKeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class TitleHeldKey : public Title, public testing::WithParamInterface<HeldKeyCase> {};

TEST_P(TitleHeldKey, IgnoredUntilReleasedThenPressedAgain)
{
    const HeldKeyCase &c = GetParam();
    // The key is down before enter sets the latches, so the ten updates that follow see one long
    // hold and must not act on it.
    key[c.scancode] = 1;
    TitleScreen::enter();

    for (int i = 0; i < 10; ++i)
        TitleScreen::update();
    EXPECT_EQ(menu_selection, 0);
    EXPECT_FALSE(start_requested);
    EXPECT_FALSE(quit_requested);
    EXPECT_EQ(confirm_countdown, 0);
    EXPECT_EQ(sweeps(), 0);

    // This update with the key up clears its latch. Without it, the press below would count as
    // part of the same hold.
    key[c.scancode] = 0;
    TitleScreen::update();
    key[c.scancode] = 1;
    TitleScreen::update();

    EXPECT_EQ(menu_selection, c.selection);
    EXPECT_EQ(start_requested, c.start);
    EXPECT_EQ(quit_requested, c.quit);
    EXPECT_EQ(confirm_countdown, c.countdown);
    EXPECT_EQ(sweeps(), c.sweeps);
}

// The menu has two entries, so UP and DOWN both take the selection from 0 to 1, with one sweep.
// SPACE and ESC play none, and only SPACE starts the countdown.
INSTANTIATE_TEST_SUITE_P(Keys, TitleHeldKey,
                         testing::Values(HeldKeyCase{"Up", KEY_UP, 1, false, false, 0, 1},
                                         HeldKeyCase{"Down", KEY_DOWN, 1, false, false, 0, 1},
                                         HeldKeyCase{"Space", KEY_SPACE, 0, true, false, 40, 0},
                                         HeldKeyCase{"Esc", KEY_ESC, 0, false, true, 0, 0}),
                         [](const testing::TestParamInfo<HeldKeyCase> &info) { return info.param.name; });

TEST_F(Title, UpAndDownFreshInOneTickToggleTwice)
{
    tick({KEY_UP, KEY_DOWN});

    // Each arrow toggles in turn, 0 to 1 and back to 0. The selection alone would look as if
    // nothing had happened; the two sweeps show that both presses took effect.
    EXPECT_EQ(menu_selection, 0);
    EXPECT_EQ(sweeps(), 2);
    EXPECT_TRUE(up_latch);
    EXPECT_TRUE(down_latch);
}

TEST_F(Title, HoldingAnArrowTogglesOnce)
{
    for (int i = 0; i < 30; ++i)
        tick({KEY_UP});
    EXPECT_EQ(menu_selection, 1);
    EXPECT_EQ(sweeps(), 1);

    // DOWN goes down in the same tick as UP comes up, with no empty tick between. It still counts
    // at once, because each arrow has its own latch.
    for (int i = 0; i < 30; ++i)
        tick({KEY_DOWN});
    EXPECT_EQ(menu_selection, 0);
    EXPECT_EQ(sweeps(), 2);

    tick({});
    tick({KEY_UP});
    EXPECT_EQ(menu_selection, 1);
    EXPECT_EQ(sweeps(), 3);
}

struct EscCase {
    const char *name;
    bool move_to_exit_first;
};

class TitleEsc : public Title, public testing::WithParamInterface<EscCase> {};

TEST_P(TitleEsc, FreshEscEndsAtTheNextFrameWithoutCountdown)
{
    if (GetParam().move_to_exit_first) {
        tick({KEY_DOWN});
        tick({});
    }

    tick({KEY_ESC});

    EXPECT_TRUE(quit_requested);
    EXPECT_FALSE(start_requested);
    // ESC sets the quit request but leaves the countdown at 0, so is_finished is true right after
    // the tick, whichever entry is highlighted.
    EXPECT_EQ(confirm_countdown, 0);
    EXPECT_TRUE(TitleScreen::is_finished());
}

INSTANTIATE_TEST_SUITE_P(Highlight, TitleEsc,
                         testing::Values(EscCase{"OnStart", false}, EscCase{"OnExit", true}),
                         [](const testing::TestParamInfo<EscCase> &info) { return info.param.name; });

TEST_F(Title, EscAndSpaceInOneTickSetBothFlagsAndStillCountDown)
{
    // ESC does not stop SPACE from confirming in the same update. The countdown then holds
    // is_finished back, although ESC alone would end the screen at once.
    tick({KEY_ESC, KEY_SPACE});
    EXPECT_TRUE(quit_requested);
    EXPECT_TRUE(start_requested);
    EXPECT_EQ(confirm_countdown, 40);

    // The confirming tick left 40, so 40 - i remain after i more ticks. After the 39th there is 1
    // left and the screen must still be up; the tick after the loop is the 40th.
    for (int i = 1; i < 40; ++i) {
        tick({});
        ASSERT_FALSE(TitleScreen::is_finished()) << "after " << i << " countdown ticks";
    }
    tick({});
    EXPECT_EQ(confirm_countdown, 0);
    EXPECT_TRUE(TitleScreen::is_finished());
}

struct ConfirmCase {
    const char *name;
    bool move_to_exit_first;
    bool start;
    bool quit;
};

class TitleConfirm : public Title, public testing::WithParamInterface<ConfirmCase> {};

TEST_P(TitleConfirm, SpaceConfirmsTheHighlightedEntry)
{
    const ConfirmCase &c = GetParam();
    if (c.move_to_exit_first) {
        tick({KEY_DOWN});
        tick({});
    }

    tick({KEY_SPACE});

    EXPECT_EQ(start_requested, c.start);
    EXPECT_EQ(quit_requested, c.quit);
    EXPECT_EQ(confirm_countdown, 40);
    // Because the latch stays clear, a SPACE still held when the countdown runs out can confirm
    // again, which the TitleRefire cases pin down.
    EXPECT_FALSE(space_latch) << "a confirmation leaves the SPACE latch clear";
    EXPECT_FALSE(TitleScreen::is_finished());
}

INSTANTIATE_TEST_SUITE_P(Entries, TitleConfirm,
                         testing::Values(ConfirmCase{"Start", false, true, false},
                                         ConfirmCase{"Exit", true, false, true}),
                         [](const testing::TestParamInfo<ConfirmCase> &info) { return info.param.name; });

TEST_F(Title, KeysChangeNothingDuringTheCountdown)
{
    tick({KEY_SPACE});
    ASSERT_EQ(confirm_countdown, 40);

    // Every key pressed, released and held in turn across all 40 ticks.
    for (int i = 0; i < 40; ++i) {
        if (i % 2 == 0)
            tick({KEY_ESC, KEY_UP, KEY_DOWN, KEY_SPACE});
        else
            tick({});
        // Each tick takes one from 40, giving 39 at i = 0 and 0 at i = 39. The latches stay clear
        // even on the even ticks, when the keys are down, so a press during the countdown is
        // neither acted on nor latched.
        ASSERT_EQ(confirm_countdown, 39 - i);
        ASSERT_EQ(menu_selection, 0);
        ASSERT_FALSE(quit_requested);
        ASSERT_FALSE(esc_latch);
        ASSERT_FALSE(up_latch);
        ASSERT_FALSE(down_latch);
        ASSERT_FALSE(space_latch);
        ASSERT_EQ(sweeps(), 0);
    }
    EXPECT_TRUE(start_requested);
    EXPECT_TRUE(TitleScreen::is_finished());
}

// --- The controls key ---------------------------------------------------

struct ControlsKeyCase {
    const char *name;
    bool key_free;         // F1 is not one of the player's keys
    bool held_from_enter;  // F1 already down when the menu came up
    bool countdown;        // a confirmation is running
    int with_key;          // pressed in the same tick as F1; 0 for none
    // The expected flags here run opens, quit, start, while the other case structs put start
    // before quit. The values are given by position and are all bool, so a swap would still
    // compile.
    bool opens;
    bool quit;
    bool start;
};

void PrintTo(const ControlsKeyCase &c, std::ostream *os)
{
    *os << c.name;
}

class TitleControlsKey : public Title, public testing::WithParamInterface<ControlsKeyCase> {};

TEST_P(TitleControlsKey, FreshF1AloneAsksForTheCard)
{
    const ControlsKeyCase &c = GetParam();
    controls_key_free = c.key_free;
    if (c.held_from_enter) {
        // The second enter latches F1 and the update with it still down keeps the latch, so the
        // tick below continues the old hold.
        key[KEY_F1] = 1;
        TitleScreen::enter();
        TitleScreen::update();
    }
    // SPACE sets 40 and the empty tick leaves 39, so F1 arrives as a fresh key while the countdown
    // is running.
    if (c.countdown) {
        tick({KEY_SPACE});
        tick({});
    }
    if (c.with_key)
        tick({KEY_F1, c.with_key});
    else
        tick({KEY_F1});

    EXPECT_EQ(controls_requested, c.opens);
    EXPECT_EQ(quit_requested, c.quit);
    EXPECT_EQ(start_requested, c.start);
    EXPECT_EQ(menu_selection, 0);
    EXPECT_EQ(sweeps(), 0);
    // A start request alone does not finish the screen here: in both cases that expect one, the
    // countdown is still running.
    EXPECT_EQ(TitleScreen::is_finished(), c.opens || c.quit);
}

// When F1 comes together with ESC or SPACE, the other key wins and the card is not asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleControlsKey,
    testing::Values(ControlsKeyCase{"FreshPressOpens", true, false, false, 0, true, false, false},
                    ControlsKeyCase{"HeldSinceEnterDoesNot", true, true, false, 0, false, false, false},
                    ControlsKeyCase{"PlayersOwnKeyDoesNot", false, false, false, 0, false, false, false},
                    ControlsKeyCase{"DuringCountdownDoesNot", true, false, true, 0, false, false, true},
                    ControlsKeyCase{"WithEscQuitsInstead", true, false, false, KEY_ESC, false, true, false},
                    ControlsKeyCase{"WithSpaceStartsInstead", true, false, false, KEY_SPACE, false, false,
                                    true}),
    [](const testing::TestParamInfo<ControlsKeyCase> &info) { return info.param.name; });

TEST_F(Title, F1HeldSinceEnterCountsOnceReleasedAndPressedAgain)
{
    key[KEY_F1] = 1;
    TitleScreen::enter();
    for (int i = 0; i < 10; ++i)
        TitleScreen::update();
    ASSERT_FALSE(controls_requested);

    // The empty tick clears the latch that enter set; without it the next F1 would still be the
    // old hold.
    tick({});
    tick({KEY_F1});

    EXPECT_TRUE(controls_requested);
}

// One pass of the frame loop: is_finished first, then the pending ticks with
// the keys the script holds at each, then the picture. False if the screen ended.
template <typename Keys>
bool frame(int pending, Keys keys_at)
{
    // The end is noticed only here, between frames. Ticks still pending when the countdown reaches
    // 0 run anyway, and that is how a held SPACE can confirm again before the screen is seen as
    // finished.
    if (TitleScreen::is_finished())
        return false;
    for (int i = 0; i < pending; ++i) {
        // keys_at gets the tick's index from 0 and should only set keys, as hold does. Calling
        // tick there would run a second update.
        keys_at(i);
        TitleScreen::update();
    }
    TitleScreen::draw();
    return true;
}

struct RefireCase {
    const char *name;
    bool space_held_to_the_end;
    bool up_pressed_in_countdown;
    // After the frame in which the countdown ran out:
    int countdown;
    int selection;
    bool start;
    bool quit;
    long sweeps;
};

void PrintTo(const RefireCase &c, std::ostream *os)
{
    *os << c.name;
}

class TitleRefire : public Title, public testing::WithParamInterface<RefireCase> {};

TEST_P(TitleRefire, CountdownEndingMidFrameWithSpaceHeld)
{
    const RefireCase &c = GetParam();
    ASSERT_TRUE(frame(1, [](int) { hold({KEY_SPACE}); }));
    ASSERT_EQ(confirm_countdown, 40);

    // 41 ticks pending: 40 run the countdown out, the last runs with it at 0.
    ASSERT_TRUE(frame(41, [&](int i) {
        // The countdown goes from 40 to 0 over i = 0 to 39, so i = 40 is the one tick that acts on
        // keys. "Released in time" means that SPACE is up at that tick only.
        bool space = c.space_held_to_the_end || i < 40;
        if (space && c.up_pressed_in_countdown)
            hold({KEY_SPACE, KEY_UP});
        else if (space)
            hold({KEY_SPACE});
        else if (c.up_pressed_in_countdown)
            hold({KEY_UP});
        else
            hold({});
    }));

    EXPECT_EQ(confirm_countdown, c.countdown);
    EXPECT_EQ(menu_selection, c.selection);
    EXPECT_EQ(start_requested, c.start);
    EXPECT_EQ(quit_requested, c.quit);
    EXPECT_EQ(sweeps(), c.sweeps);
    EXPECT_EQ(TitleScreen::is_finished(), c.countdown == 0);
}

// UP held through the countdown was not latched, so it is fresh at the last tick. With SPACE also
// down, the move comes before the confirmation: the highlight is on exit, quit is set, and start
// remains set from the first confirmation.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleRefire,
    testing::Values(RefireCase{"SpaceReleasedInTime", false, false, 0, 0, true, false, 0},
                    RefireCase{"SpaceHeldConfirmsStartAgain", true, false, 40, 0, true, false, 0},
                    RefireCase{"SpaceHeldWithUpConfirmsExit", true, true, 40, 1, true, true, 1},
                    RefireCase{"UpAloneOnlyMoves", false, true, 0, 1, true, false, 1}),
    [](const testing::TestParamInfo<RefireCase> &info) { return info.param.name; });

TEST_F(Title, RefiredCountdownRunsInFullBeforeTheScreenEnds)
{
    frame(1, [](int) { hold({KEY_SPACE}); });
    frame(41, [](int) { hold({KEY_SPACE}); });
    ASSERT_EQ(confirm_countdown, 40);

    int frames = 0;
    // Each call runs one tick. The 40th brings the countdown to 0 and still returns true; the 41st
    // finds the screen finished and returns false before ticking.
    while (frame(1, [](int) { hold({}); }))
        ++frames;

    EXPECT_EQ(frames, 40);
}

// --- Drawing -------------------------------------------------------------

bool same_picture(BITMAP *got, BITMAP *want, std::string *where)
{
    // Goes row by row and stops at the first mismatch. where is written only then, so it stays
    // empty when the pictures match.
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (!(pixel_rgb(got, x, y) == pixel_rgb(want, x, y))) {
                *where = "first difference at " + std::to_string(x) + "," + std::to_string(y);
                return false;
            }
    return true;
}

TEST_F(Title, LastNineCountdownTicksShowOnlyThePicture)
{
    // Below 10 the title word and both menu lines are gone, whichever entry is selected.
    // StartBlinkOnAt10 covers the last value at which they still show.
    for (int countdown = 1; countdown <= 9; ++countdown) {
        for (int selection = 0; selection <= 1; ++selection) {
            SCOPED_TRACE("countdown " + std::to_string(countdown) + " selection " + std::to_string(selection));
            // Fills the buffer with another colour first, so that any part draw left untouched
            // would show as a difference.
            clear_to_color(back_buffer, makecol(12, 34, 56));
            confirm_countdown = countdown;
            menu_selection = selection;
            TitleScreen::draw();
            std::string where;
            EXPECT_TRUE(same_picture(back_buffer, title_bmp, &where)) << where;
        }
    }
}

struct MenuLine {
    const char *text;  // null: not drawn
    bool highlighted;
};

struct DrawCase {
    const char *name;
    int selection;
    int countdown;
    MenuLine upper;
    MenuLine lower;
};

void PrintTo(const DrawCase &c, std::ostream *os)
{
    *os << c.name;
}

class TitleDraw : public Title, public testing::WithParamInterface<DrawCase> {
protected:
    void TearDown() override
    {
        if (expected)
            destroy_bitmap(expected);
        // This override hides the base version, which still has to restore the sample and the
        // keys.
        Title::TearDown();
    }
    BITMAP *expected = nullptr;
};

void draw_line(BITMAP *bmp, const MenuLine &line, int y)
{
    if (!line.text)
        return;
    // A background of -1 leaves the picture showing between the letters. The white background also
    // fills the spaces at both ends of the text, so the box is wider than the word.
    if (line.highlighted)
        textout_ex(bmp, game_font, line.text, 310, y, makecol(0, 0, 0), makecol(255, 255, 255));
    else
        textout_ex(bmp, game_font, line.text, 310, y, makecol(255, 255, 255), -1);
}

TEST_P(TitleDraw, PictureTitleWordAndMenuLines)
{
    const DrawCase &c = GetParam();
    menu_selection = c.selection;
    confirm_countdown = c.countdown;

    TitleScreen::draw();

    // Kept in the fixture so that TearDown frees it however the test ends.
    expected = create_bitmap(640, 480);
    blit(title_bmp, expected, 0, 0, 0, 0, 640, 480);
    // Right-aligned on x = 700: its left edge is 700 minus its length.
    textout_ex(expected, game_font, "vorlen", 700 - text_length(game_font, "vorlen"), 40,
               makecol(255, 255, 255), -1);
    draw_line(expected, c.upper, 420);
    draw_line(expected, c.lower, 440);
    std::string where;
    EXPECT_TRUE(same_picture(back_buffer, expected, &where)) << where;
}

// The highlighted line is in capitals and blinks during the countdown: drawn at 40, 38 and 10,
// hidden at 39 and 11. The other line is drawn in all these cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, TitleDraw,
    testing::Values(
        DrawCase{"StartSteady", 0, 0, {" START ", true}, {" Exit ", false}},
        DrawCase{"ExitSteady", 1, 0, {" Start ", false}, {" EXIT ", true}},
        DrawCase{"StartBlinkOnAt40", 0, 40, {" START ", true}, {" Exit ", false}},
        DrawCase{"StartBlinkOffAt39", 0, 39, {nullptr, false}, {" Exit ", false}},
        DrawCase{"StartBlinkOnAt10", 0, 10, {" START ", true}, {" Exit ", false}},
        DrawCase{"ExitBlinkOffAt11", 1, 11, {" Start ", false}, {nullptr, false}},
        DrawCase{"ExitBlinkOnAt38", 1, 38, {" Start ", false}, {" EXIT ", true}}),
    [](const testing::TestParamInfo<DrawCase> &info) { return info.param.name; });

TEST_F(Title, HighlightIsABlackWordInAWhiteBox)
{
    TitleScreen::draw();

    const int length = text_length(game_font, " START ");
    const int space = text_length(game_font, " ");
    const int height = text_height(game_font);
    ASSERT_GT(space, 0);
    int black_pixels = 0;
    for (int y = 420; y < 420 + height; ++y) {
        for (int x = 310; x < 310 + length; ++x) {
            Rgb p = pixel_rgb(back_buffer, x, y);
            bool in_leading_space = x < 310 + space;
            // The box begins at x = 310, before the first letter, so the leading space must be
            // pure white. Beyond it only black or white may appear; any other colour, such as the
            // picture showing through, fails.
            if (in_leading_space)
                ASSERT_EQ(p, (Rgb{255, 255, 255})) << "at " << x << "," << y;
            else
                ASSERT_TRUE(p == (Rgb{255, 255, 255}) || p == (Rgb{0, 0, 0})) << "at " << x << "," << y;
            black_pixels += p == Rgb{0, 0, 0};
        }
    }
    EXPECT_GT(black_pixels, 0) << "the word itself is black";
}

TEST_F(Title, HiddenHighlightLeavesThePictureUnderIt)
{
    // 25 is an odd value above the last nine ticks, so only the blinking START line is hidden.
    confirm_countdown = 25;

    TitleScreen::draw();

    const int length = text_length(game_font, " START ");
    // Only the upper line's own rows: a tall font would reach the lower line.
    const int bottom = std::min(420 + text_height(game_font), 440);
    for (int y = 420; y < bottom; ++y)
        for (int x = 310; x < 310 + length; ++x)
            ASSERT_EQ(pixel_rgb(back_buffer, x, y), pixel_rgb(title_bmp, x, y)) << "at " << x << "," << y;
}

}  // namespace
