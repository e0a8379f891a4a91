// SPDX-License-Identifier: MIT
// The controls card: what it lists, with the usual keys, the player's own
// and a pad, how it closes, and the title menu it goes back to.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/flags.h"
#include "core/resources.h"
#include "screens/controls_screen.h"
#include "screens/title_screen.h"
#include "support/headless.h"

namespace {

// Checks the controls card by drawing each expected line over a copy of the backdrop and comparing
// it with the back buffer, pixel by pixel. Input is played by writing the key array between
// updates, so a key counts as held or fresh by what it was at the update before. The keys and the
// pad setting given to show_on_controls_card stay in force until the next call, so the tests set
// them before drawing. The last group goes from the title to the card and back through the flags
// the screens share.
constexpr int LINE_H = 16;  // the game font's height

// The key array and the card's settings are globals, so they are put back both before and after a
// test; otherwise a remapped key or a pad would carry over into the next one.
class Card : public testing::Test {
protected:
    void SetUp() override
    {
        release_all_input();
        controls_key_free = true;
        show_on_controls_card(DEFAULT_KEYS, false);
    }
    void TearDown() override
    {
        release_all_input();
        show_on_controls_card(DEFAULT_KEYS, false);
    }
};

// Whether the back buffer between x_from and x_to on the line at y is the
// backdrop with exactly this text drawn at x_from: a missing, extra or wrong
// letter, or one a pixel off, shows.
::testing::AssertionResult line_shows(int x_from, int x_to, int y, const std::string &text, int text_x,
                                      int fg = white, int bg = -1)
{
    // The strip is one text line high and holds the backdrop from row y down, so its row 0 stands
    // for row y of the back buffer.
    BITMAP *want = create_bitmap(SCREEN_W_PX, LINE_H);
    blit(background_bmp, want, 0, y, 0, 0, SCREEN_W_PX, LINE_H);
    // A background of -1 leaves the backdrop visible between the letters. The headings pass white
    // instead and get a filled box.
    textout_ex(want, game_font, text.c_str(), text_x, 0, fg, bg);
    for (int row = 0; row < LINE_H; ++row)
        for (int x = x_from; x < x_to; ++x)
            if (!(pixel_rgb(back_buffer, x, y + row) == pixel_rgb(want, x, row))) {
                // The strip is freed on this early return as well as at the end.
                destroy_bitmap(want);
                return ::testing::AssertionFailure() << "\"" << text << "\" is not at " << text_x << "," << y
                                                     << ": first difference at " << x << "," << y + row;
            }
    destroy_bitmap(want);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult key_shows(Action action, const std::string &text)
{
    // Compares right up to the screen's edge, so anything left over after a short key name shows
    // too.
    return line_shows(CARD_KEY_X, SCREEN_W_PX, card_row_y(action), text, CARD_KEY_X);
}

// Where a line centred on the screen's middle starts.
int centred_at_middle(const char *text)
{
    // The length is halved by integer division, so a text 75 pixels wide starts 37 pixels left of
    // the middle.
    return SCREEN_W_PX / 2 - text_length(game_font, text) / 2;
}

constexpr int PAD_ROWS = 5;
// These lines do not depend on the player's keys: the remapped case expects the same five.
const char *const PAD_LINES[PAD_ROWS][2] = {
    {"body 1", "left stick, D-pad"}, {"body 2", "right stick"}, {"confirm", "south"},
    {"leave", "east, Back"},         {"pause", "Start"},
};

// The backdrop alone in the rows from y_from up to y_to.
::testing::AssertionResult only_backdrop(int y_from, int y_to)
{
    // The row y_to itself is left out, so a caller can pass the top of the next drawn line.
    for (int y = y_from; y < y_to; ++y)
        for (int x = 0; x < SCREEN_W_PX; ++x)
            if (!(pixel_rgb(back_buffer, x, y) == pixel_rgb(background_bmp, x, y)))
                return ::testing::AssertionFailure() << "something drawn at " << x << "," << y;
    return ::testing::AssertionSuccess();
}

// --- What the card lists -------------------------------------------------

struct ListCase {
    // Also used as the gtest parameter name, so it must be unique within its suite and hold only
    // letters, digits and underscores.
    const char *name;
    std::vector<std::pair<Action, int>> chosen;  // the player's keys, over the usual ones
    bool pad;
    // Indexed by the Action's value, so the order here must follow the enum.
    const char *keys[ACTION_COUNT];  // the key column, body 1 up to pause
    const char *footer;
};

// gtest finds this through the type's namespace and prints the name in failures; without it the
// struct would appear as raw bytes.
void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

class CardList : public Card, public testing::WithParamInterface<ListCase> {};

TEST_P(CardList, ShowsThePlayersKeyForEachAction)
{
    const ListCase &c = GetParam();
    // Starts from a copy of the usual keys, so a case names only what it changes.
    std::array<int, ACTION_COUNT> keys = DEFAULT_KEYS;
    for (const auto &choice : c.chosen)
        keys[(int)choice.first] = choice.second;
    show_on_controls_card(keys, c.pad);

    ControlsScreen::draw();

    for (int a = 0; a < ACTION_COUNT; ++a)
        EXPECT_TRUE(key_shows((Action)a, c.keys[a])) << action_word((Action)a);
    // Compared over the full width, so a second text on the footer's row would fail.
    EXPECT_TRUE(line_shows(0, SCREEN_W_PX, CARD_FOOTER_Y, c.footer, centred_at_middle(c.footer)));
    if (c.pad) {
        EXPECT_TRUE(
            line_shows(0, SCREEN_W_PX, CARD_PAD_HEADING_Y, " Gamepad ", CARD_ACTION_X - 16, black, white));
        for (int row = 0; row < PAD_ROWS; ++row) {
            const int y = CARD_FIRST_PAD_ROW_Y + row * CARD_ROW_STEP;
            // Each row is checked in two halves that meet at the key column, because line_shows
            // knows of one text at a time.
            EXPECT_TRUE(line_shows(0, CARD_KEY_X, y, PAD_LINES[row][0], CARD_ACTION_X));
            EXPECT_TRUE(line_shows(CARD_KEY_X, SCREEN_W_PX, y, PAD_LINES[row][1], CARD_KEY_X));
        }
    } else {
        // With no pad, the space from the pad heading down to the footer must stay empty, not
        // close up.
        EXPECT_TRUE(only_backdrop(CARD_PAD_HEADING_Y, CARD_FOOTER_Y)) << "no pad, no pad lines";
    }
}

// The Pause key is listed beside the player's own pause key, as in "P, PAUSE", but once only when
// the player chose that very key. The footer follows the key for leave, so Q there gives "Q or F1:
// back". The swapped case gives two actions each other's keys, which a lookup by key instead of by
// action would get wrong.
INSTANTIATE_TEST_SUITE_P(
    Keys, CardList,
    testing::Values(
        ListCase{"Usual",
                 {},
                 false,
                 {"W", "S", "A", "D", "UP", "DOWN", "LEFT", "RIGHT", "SPACE", "ESC", "P, PAUSE"},
                 "ESC or F1: back"},
        ListCase{"Remapped",
                 {{Action::BODY1_UP, KEY_I},
                  {Action::BODY1_DOWN, KEY_K},
                  {Action::BODY1_LEFT, KEY_J},
                  {Action::BODY1_RIGHT, KEY_L},
                  {Action::BODY2_UP, KEY_8_PAD},
                  {Action::CONFIRM, KEY_ENTER},
                  {Action::LEAVE, KEY_Q},
                  {Action::PAUSE, KEY_PAUSE}},
                 true,
                 {"I", "K", "J", "L", "8 PAD", "DOWN", "LEFT", "RIGHT", "ENTER", "Q", "PAUSE"},
                 "Q or F1: back"},
        ListCase{"Swapped",
                 {{Action::BODY1_UP, KEY_S}, {Action::BODY1_DOWN, KEY_W}, {Action::PAUSE, KEY_COLON}},
                 false,
                 {"S", "W", "A", "D", "UP", "DOWN", "LEFT", "RIGHT", "SPACE", "ESC", "SEMICOLON, PAUSE"},
                 "ESC or F1: back"}),
    [](const testing::TestParamInfo<ListCase> &info) { return info.param.name; });

TEST_F(Card, HeadingAndActionNames)
{
    ControlsScreen::draw();

    // The spaces around the word belong to the text, so they widen the white box behind it.
    EXPECT_TRUE(line_shows(0, SCREEN_W_PX, CARD_HEADING_Y, " Controls ", centred_at_middle(" Controls "),
                           black, white));
    // In the order of the Action values, since the loop turns its index into an Action.
    const char *const names[ACTION_COUNT] = {"body 1 up", "body 1 down", "body 1 left", "body 1 right",
                                             "body 2 up", "body 2 down", "body 2 left", "body 2 right",
                                             "confirm",   "leave",       "pause"};
    for (int a = 0; a < ACTION_COUNT; ++a)
        EXPECT_TRUE(line_shows(0, CARD_KEY_X, card_row_y((Action)a), names[a], CARD_ACTION_X));
}

TEST_F(Card, EveryLineFitsTheScreenWithoutOverlapping)
{
    // The longest names a player can choose, with the Pause key beside.
    const int widest_key = text_length(game_font, "BACKSLASH2, PAUSE");
    EXPECT_LE(CARD_KEY_X + widest_key, SCREEN_W_PX);
    // Leaves at least the width of a space between the longest action name and the key column.
    EXPECT_LE(CARD_ACTION_X + text_length(game_font, "body 2 right"),
              CARD_KEY_X - text_length(game_font, " "));
    // Starts at 1 because each row is compared with the one above it. Rows may touch, but not
    // overlap.
    for (int a = 1; a < ACTION_COUNT; ++a)
        EXPECT_GE(card_row_y((Action)a), card_row_y((Action)(a - 1)) + LINE_H);
    EXPECT_GE(CARD_PAD_HEADING_Y, card_row_y(Action::PAUSE) + LINE_H);
    // The last pad row has index PAD_ROWS - 1, and its bottom edge lies LINE_H below its top.
    EXPECT_GE(CARD_FOOTER_Y, CARD_FIRST_PAD_ROW_Y + (PAD_ROWS - 1) * CARD_ROW_STEP + LINE_H);
    EXPECT_LE(CARD_FOOTER_Y + LINE_H, SCREEN_H_PX);
}

// --- How it closes --------------------------------------------------------

struct CloseCase {
    const char *name;
    int scancode;
    // The key is already down when the card is entered, and it is never let go.
    bool held_from_enter;
    bool closes;
};

void PrintTo(const CloseCase &c, std::ostream *os)
{
    *os << c.name;
}

class CardClose : public Card, public testing::WithParamInterface<CloseCase> {};

TEST_P(CardClose, AFreshLeaveOrControlsKeyCloses)
{
    const CloseCase &c = GetParam();
    // Must come before enter, so that the card meets the key already down.
    if (c.held_from_enter)
        key[c.scancode] = 1;
    ControlsScreen::enter();
    // Gives the card one update before the press: a fresh key is seen up here, a held one is seen
    // down.
    ControlsScreen::update();
    // Changes nothing for a held key, which is already 1.
    key[c.scancode] = 1;
    // Several updates, so that a held key closing the card a few ticks late would be caught as
    // well.
    for (int i = 0; i < 5; ++i)
        ControlsScreen::update();

    EXPECT_EQ(ControlsScreen::is_finished(), c.closes);
    EXPECT_FALSE(quit_requested) << "the card never ends the program";
}

// Space, Up and P are keys of other actions in the usual set, and none of them may close the card.
INSTANTIATE_TEST_SUITE_P(Keys, CardClose,
                         testing::Values(CloseCase{"Esc", KEY_ESC, false, true},
                                         CloseCase{"F1", KEY_F1, false, true},
                                         CloseCase{"EscHeldFromBefore", KEY_ESC, true, false},
                                         CloseCase{"F1HeldFromTheTitle", KEY_F1, true, false},
                                         CloseCase{"Space", KEY_SPACE, false, false},
                                         CloseCase{"Up", KEY_UP, false, false},
                                         CloseCase{"P", KEY_P, false, false}),
                         [](const testing::TestParamInfo<CloseCase> &info) { return info.param.name; });

// --- Back to the title ----------------------------------------------------

struct RoundTripCase {
    const char *name;
    int selection;  // highlighted when F1 is pressed
    int closing_key;
};

void PrintTo(const RoundTripCase &c, std::ostream *os)
{
    *os << c.name;
}

class CardRoundTrip : public Card, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(CardRoundTrip, TheTitleComesBackAsItWasLeft)
{
    const RoundTripCase &c = GetParam();
    TitleScreen::enter();
    TitleScreen::update();
    // Set after enter and the first update, so that neither can change it before the picture is
    // taken.
    menu_selection = c.selection;
    TitleScreen::draw();
    // The title's picture needs a bitmap of its own, because the back buffer is painted over
    // before the comparison.
    BITMAP *before = create_bitmap(SCREEN_W_PX, SCREEN_H_PX);
    blit(back_buffer, before, 0, 0, 0, 0, SCREEN_W_PX, SCREEN_H_PX);

    key[KEY_F1] = 1;
    TitleScreen::update();
    ASSERT_TRUE(TitleScreen::is_finished());
    ASSERT_TRUE(controls_requested);

    // Entering the card has to take back the request that led to it, or the request would still
    // stand on the return to the title.
    ControlsScreen::enter();
    EXPECT_FALSE(controls_requested);
    for (int i = 0; i < 5; ++i)
        ControlsScreen::update();
    EXPECT_FALSE(ControlsScreen::is_finished()) << "F1 held from the title closed the card";
    // The release needs an update of its own. Where F1 is also the closing key, the card would
    // otherwise see it down without a break and take it for the old press.
    key[KEY_F1] = 0;
    ControlsScreen::update();
    key[c.closing_key] = 1;
    ControlsScreen::update();
    ASSERT_TRUE(ControlsScreen::is_finished());

    // The closing key still held must neither quit nor open the card again.
    ResumedTitleScreen::enter();
    // The closing key is still 1 in the key array throughout these updates.
    for (int i = 0; i < 5; ++i)
        TitleScreen::update();
    EXPECT_FALSE(TitleScreen::is_finished());
    EXPECT_FALSE(quit_requested);
    EXPECT_FALSE(controls_requested);
    EXPECT_EQ(menu_selection, c.selection);

    // The card is never drawn in this test, so the buffer still holds the first title picture.
    // Without this fill, a draw that did nothing would pass.
    clear_to_color(back_buffer, makecol(12, 34, 56));
    TitleScreen::draw();
    // Counts instead of stopping at the first difference, so the bitmap is freed before the result
    // is judged.
    int differences = 0;
    for (int y = 0; y < SCREEN_H_PX; ++y)
        for (int x = 0; x < SCREEN_W_PX; ++x)
            differences += !(pixel_rgb(back_buffer, x, y) == pixel_rgb(before, x, y));
    destroy_bitmap(before);
    EXPECT_EQ(differences, 0);
}

// The last case closes the card with the key that opened it, the one most easily mistaken for a
// held key.
INSTANTIATE_TEST_SUITE_P(Cases, CardRoundTrip,
                         testing::Values(RoundTripCase{"StartByEsc", 0, KEY_ESC},
                                         RoundTripCase{"ExitByEsc", 1, KEY_ESC},
                                         RoundTripCase{"ExitByF1", 1, KEY_F1}),
                         [](const testing::TestParamInfo<RoundTripCase> &info) { return info.param.name; });

TEST_F(Card, OnlyTheActionsKeysAreThePlayers)
{
    std::array<int, ACTION_COUNT> keys = DEFAULT_KEYS;
    EXPECT_FALSE(is_player_key(keys, KEY_F1));
    EXPECT_FALSE(is_player_key(keys, KEY_PAUSE))
        << "the Pause key is always the pause, never an action's own";
    // Moving leave to F1 makes F1 a player key and at the same time frees ESC, which no other
    // action uses.
    keys[(int)Action::LEAVE] = KEY_F1;
    EXPECT_TRUE(is_player_key(keys, KEY_F1));
    EXPECT_FALSE(is_player_key(keys, KEY_ESC));
}

}  // namespace
