// SPDX-License-Identifier: MIT
// The best scores screen headless: how its keys move through the tables of
// a scores file, what it draws (a table and which of how many, an empty
// one, a file that cannot be read and why, the line without keep-scores,
// the player's own keys), and the title menu's H, free or given to an action.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/flags.h"
#include "core/resources.h"
#include "input/input_choices.h"
#include "scores/scores_file.h"
#include "screens/game_over_screen.h"
#include "screens/scores_screen.h"
#include "screens/title_screen.h"
#include "support/headless.h"
#include "support/scoped_env.h"
#include "support/scratch_files.h"

namespace {

constexpr int LINE_H = 16;

ReplayGame kept_game(GameMode mode, std::uint32_t day, std::int32_t score, std::int64_t started,
                     const char *name)
{
    ReplayGame g;
    g.seed = 5;
    g.keys.assign(2, 0);
    g.end_tick = 2;
    g.score = score;
    g.has_metadata = true;
    g.metadata.mode = mode;
    g.metadata.day = day;
    g.metadata.started = started;
    g.metadata.name = name;
    return g;
}

// Whether the line at y is the backdrop with exactly this text at x.
::testing::AssertionResult line_shows(int y, const std::string &text, int x, int fg, int bg,
                                      bool centred = false)
{
    BITMAP *want = create_bitmap(SCREEN_W_PX, LINE_H);
    blit(background_bmp, want, 0, y, 0, 0, SCREEN_W_PX, LINE_H);
    if (centred)
        textout_centre_ex(want, game_font, text.c_str(), x, 0, fg, bg);
    else
        textout_ex(want, game_font, text.c_str(), x, 0, fg, bg);
    for (int row = 0; row < LINE_H; ++row)
        for (int px = 0; px < SCREEN_W_PX; ++px)
            if (!(pixel_rgb(back_buffer, px, y + row) == pixel_rgb(want, px, row))) {
                destroy_bitmap(want);
                return ::testing::AssertionFailure() << "\"" << text << "\" is not at y " << y
                                                     << ": first difference at " << px << "," << y + row;
            }
    destroy_bitmap(want);
    return ::testing::AssertionSuccess();
}

class Scores : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.ok());
        release_all_input();
        start_keeping_scores_afresh();
        // Two random games, a daily one of an old day and a chosen seed's.
        ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
        ASSERT_EQ(offer_finished_game(kept_game(GameMode::RANDOM, 0, 30, 1767000000, "ann"), true), 1);
        ASSERT_EQ(offer_finished_game(kept_game(GameMode::RANDOM, 0, 40, 1767100000, "b\xc3\xa9"), true), 1);
        ASSERT_EQ(offer_finished_game(kept_game(GameMode::DAILY, 20200101, 7, 1577836800, "cy"), true), 1);
        ASSERT_EQ(offer_finished_game(kept_game(GameMode::CHOSEN_SEED, 0, 9, 1767200000, "dee"), true), 1);
    }
    void TearDown() override
    {
        release_all_input();
        show_scores_hint(false);
        start_keeping_scores_afresh();
    }
    // One tick with these keys down, after a tick with none.
    static void press(std::initializer_list<int> keys)
    {
        release_all_input();
        ScoresScreen::update();
        for (int k : keys)
            key[k] = 1;
        ScoresScreen::update();
        release_all_input();
    }
    ScratchDir dir;
};

TEST_F(Scores, KeysMoveThroughTablesAndRowsAndSpaceAsksForTheGame)
{
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
    ScoresScreen::enter();
    ASSERT_EQ(scores_table_count(), 3u);  // random, the day, the seed
    struct Step {
        int key;
        std::size_t table, row;
    };
    const Step steps[] = {
        {KEY_DOWN, 0, 1},  {KEY_DOWN, 0, 1},   // stops at the last game
        {KEY_UP, 0, 0},    {KEY_UP, 0, 0},     // and at the first
        {KEY_DOWN, 0, 1},  {KEY_RIGHT, 1, 0},  // a new table starts at its first game
        {KEY_RIGHT, 2, 0}, {KEY_RIGHT, 0, 0}, {KEY_LEFT, 2, 0},
    };
    for (const Step &s : steps) {
        press({s.key});
        EXPECT_EQ(scores_table_shown(), s.table) << s.key;
        EXPECT_EQ(scores_row_highlighted(), s.row) << s.key;
        EXPECT_FALSE(ScoresScreen::is_finished());
    }
    press({KEY_LEFT});
    press({KEY_SPACE});
    ASSERT_TRUE(ScoresScreen::is_finished());
    ASSERT_TRUE(scores_playback_requested());
    EXPECT_EQ(scores_playback_game().metadata.name, "cy");
    EXPECT_EQ(scores_playback_game().score, 7);
    // Back from the game: the same table and row, not asking again.
    ResumedScoresScreen::enter();
    EXPECT_FALSE(ScoresScreen::is_finished());
    EXPECT_FALSE(scores_playback_requested());
    EXPECT_EQ(scores_table_shown(), 1u);
    press({KEY_ESC});
    EXPECT_TRUE(ScoresScreen::is_finished());
    EXPECT_FALSE(scores_playback_requested());
}

TEST_F(Scores, KeysHeldFromTheTitleDoNothingUntilPressedAgain)
{
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
    key[KEY_ESC] = key[KEY_SPACE] = key[KEY_RIGHT] = key[KEY_DOWN] = 1;
    ScoresScreen::enter();
    ScoresScreen::update();
    EXPECT_FALSE(ScoresScreen::is_finished());
    EXPECT_EQ(scores_table_shown(), 0u);
    EXPECT_EQ(scores_row_highlighted(), 0u);
}

TEST_F(Scores, DrawsTheTableTheEmptyTableAndTheHint)
{
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
    for (bool keeping : {true, false}) {
        show_scores_hint(keeping);
        ScoresScreen::enter();
        ScoresScreen::draw();
        // Which table of how many, when there are others.
        EXPECT_TRUE(line_shows(SCORES_HEADING_Y, " random games, table 1 of 3 ", SCREEN_W_PX / 2, black,
                               white, true));
        // The best first, highlighted; a name the font cannot draw shows '?'.
        EXPECT_TRUE(
            line_shows(SCORES_FIRST_ROW_Y, " 1    40 b?                 2025-12-30", 16, black, white));
        EXPECT_TRUE(line_shows(SCORES_FIRST_ROW_Y + SCORES_ROW_STEP, " 2    30 ann                2025-12-29",
                               16, white, -1));
        const char *hint = "set keep-scores = yes to keep scores";
        if (keeping)
            EXPECT_TRUE(line_shows(SCORES_HINT_Y, "", 0, white, -1));
        else
            EXPECT_TRUE(line_shows(SCORES_HINT_Y, hint, SCREEN_W_PX / 2, white, -1, true));
        press({KEY_RIGHT});
        ScoresScreen::draw();
        EXPECT_TRUE(line_shows(SCORES_HEADING_Y, " daily 2020-01-01, table 2 of 3 ", SCREEN_W_PX / 2, black,
                               white, true));
        press({KEY_LEFT});
        press({KEY_LEFT});
        ScoresScreen::draw();
        EXPECT_TRUE(
            line_shows(SCORES_HEADING_Y, " seed 5, table 3 of 3 ", SCREEN_W_PX / 2, black, white, true));
    }
    // No file at all: the random games' table, empty.
    ScopedEnv elsewhere("XDG_DATA_HOME", (dir / "nothing").c_str());
    ScoresScreen::enter();
    ScoresScreen::draw();
    EXPECT_EQ(scores_table_count(), 1u);
    // The one table is no table of many.
    EXPECT_TRUE(line_shows(SCORES_HEADING_Y, " random games ", SCREEN_W_PX / 2, black, white, true));
    EXPECT_TRUE(line_shows(SCORES_FIRST_ROW_Y, "no games kept yet", SCREEN_W_PX / 2, white, -1, true));
    press({KEY_SPACE});
    EXPECT_FALSE(ScoresScreen::is_finished());
}

// The footer names the keys the player uses: the usual ones, or their own.
TEST_F(Scores, TheFooterNamesThePlayersKeys)
{
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
    struct FooterCase {
        const char *name;
        std::vector<std::pair<Action, int>> chosen;
        const char *across, *footer, *empty_footer;
    };
    const FooterCase cases[] = {
        {"usual", {}, "LEFT, RIGHT: other tables", "SPACE: watch  ESC: back", "ESC: back"},
        {"own",
         {{Action::BODY2_LEFT, KEY_J},
          {Action::BODY2_RIGHT, KEY_L},
          {Action::CONFIRM, KEY_ENTER},
          {Action::LEAVE, KEY_Q}},
         "J, L: other tables",
         "ENTER: watch  Q: back",
         "Q: back"},
        {"body 1's keys elsewhere",
         {{Action::BODY1_LEFT, KEY_LEFT}, {Action::BODY2_LEFT, KEY_A}},
         "A, RIGHT: other tables",
         "SPACE: watch  ESC: back",
         "ESC: back"},
    };
    for (const FooterCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::array<int, ACTION_COUNT> keys = DEFAULT_KEYS;
        for (const auto &choice : c.chosen)
            keys[(int)choice.first] = choice.second;
        show_scores_keys(keys);
        ScoresScreen::enter();
        ScoresScreen::draw();
        EXPECT_TRUE(
            line_shows(SCORES_FOOTER_Y - SCORES_ROW_STEP, c.across, SCREEN_W_PX / 2, white, -1, true));
        EXPECT_TRUE(line_shows(SCORES_FOOTER_Y, c.footer, SCREEN_W_PX / 2, white, -1, true));
        // No file: an empty table, nothing to watch.
        ScopedEnv elsewhere("XDG_DATA_HOME", (dir / "nothing").c_str());
        ScoresScreen::enter();
        ScoresScreen::draw();
        EXPECT_TRUE(line_shows(SCORES_FOOTER_Y, c.empty_footer, SCREEN_W_PX / 2, white, -1, true));
    }
    show_scores_keys(DEFAULT_KEYS);
}

// A scores file the screen cannot read says so and why, in place of the
// empty table; only the random games' table is shown, with nothing to watch.
TEST_F(Scores, AFileThatCannotBeReadSaysWhy)
{
    const std::string file = dir / "vorlen/scores.vrp";
    const std::string older = file_bytes(std::string(VORLEN_REPLAY_FIXTURES) + "/every_key.vrp");
    struct Unreadable {
        const char *what;
        std::function<void()> make;
        std::vector<std::string> why;  // the lines under the first
    };
    const Unreadable cases[] = {
        {"a text file", [&] { put_file(file, "shopping\n"); }, {"it is not a vorlen replay"}},
        {"a damaged scores file",
         [&] {
             std::string bytes = file_bytes(file + ".good");
             bytes[bytes.size() / 2] ^= 0x10;
             put_file(file, bytes);
         },
         {"it has a bad checksum"}},
        {"an older replay",
         [&] { put_file(file, older); },
         {"it is a replay of version 1, not a", "scores file"}},
        {"a directory", [&] { std::filesystem::create_directory(file); }, {"it is not a regular file"}},
        {"a file too large to read",
         [&] {
             put_file(file, "");
             ASSERT_EQ(truncate(file.c_str(), (off_t)MAX_REPLAY_FILE_BYTES + 1), 0);
         },
         {"it is too large to be a scores file"}},
    };
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
    std::filesystem::rename(file, file + ".good");
    for (const Unreadable &c : cases) {
        SCOPED_TRACE(c.what);
        c.make();
        ScoresScreen::enter();
        ScoresScreen::draw();
        EXPECT_EQ(scores_table_count(), 1u);
        EXPECT_TRUE(line_shows(SCORES_HEADING_Y, " random games ", SCREEN_W_PX / 2, black, white, true));
        EXPECT_TRUE(line_shows(SCORES_FIRST_ROW_Y, "the scores file cannot be read:", SCREEN_W_PX / 2, white,
                               -1, true));
        int y = SCORES_FIRST_ROW_Y + SCORES_ROW_STEP;
        for (const std::string &line : c.why) {
            EXPECT_TRUE(line_shows(y, line, SCREEN_W_PX / 2, white, -1, true));
            y += SCORES_ROW_STEP;
        }
        EXPECT_TRUE(line_shows(y, "", 0, white, -1)) << "a line too many";
        EXPECT_TRUE(line_shows(SCORES_FOOTER_Y, "ESC: back", SCREEN_W_PX / 2, white, -1, true));
        press({KEY_SPACE});
        EXPECT_FALSE(ScoresScreen::is_finished());
        std::filesystem::remove_all(file);
    }
}

// H on the title asks for the scores unless the player gave it to an action.
TEST(TitleScoresKey, HOpensTheScoresWhenItIsFree)
{
    release_all_input();
    for (bool free : {true, false}) {
        scores_key_free = free;
        TitleScreen::enter();
        TitleScreen::update();
        key[SCORES_KEY] = 1;
        TitleScreen::update();
        EXPECT_EQ(scores_requested, free);
        EXPECT_EQ(TitleScreen::is_finished(), free);
        release_all_input();
    }
    scores_key_free = true;
    // F1 and H in one tick: the controls card.
    TitleScreen::enter();
    TitleScreen::update();
    key[SCORES_KEY] = key[CONTROLS_KEY] = 1;
    TitleScreen::update();
    EXPECT_TRUE(controls_requested);
    EXPECT_FALSE(scores_requested);
    release_all_input();
    TitleScreen::enter();
}

// The game-over screen shows a line under the score only when given one.
TEST(GameOverRank, ALineUnderTheScoreOnlyWhenGiven)
{
    for (const std::string line : {"", "best 3 of random games"}) {
        show_under_score(line);
        GameOverScreen::draw();
        BITMAP *want = create_bitmap(SCREEN_W_PX, LINE_H);
        clear_to_color(want, black);
        if (!line.empty())
            textout_centre_ex(want, game_font, line.c_str(), 300, 0, white, -1);
        int differences = 0;
        for (int y = 0; y < LINE_H; ++y)
            for (int x = 0; x < SCREEN_W_PX; ++x)
                differences += !(pixel_rgb(back_buffer, x, UNDER_SCORE_Y + y) == pixel_rgb(want, x, y));
        destroy_bitmap(want);
        EXPECT_EQ(differences, 0) << line;
    }
    show_under_score("");
}

}  // namespace
