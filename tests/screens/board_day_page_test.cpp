// SPDX-License-Identifier: MIT
// The board's page of the scores screen headless: there only when offered,
// asked for when the screen opens, reached past the last kept table and
// drawn with its heading, its rows and the player's own highlighted; and
// the board's line under the game-over score, cut where words end.
#include <gtest/gtest.h>

#include <string>

#include "core/flags.h"
#include "core/resources.h"
#include "screens/board_day_page.h"
#include "screens/game_over_screen.h"
#include "screens/scores_screen.h"
#include "support/headless.h"
#include "support/scoped_env.h"
#include "support/scratch_files.h"

namespace {

constexpr int LINE_H = 16;

int asked = 0;
void count_asks()
{
    ++asked;
}
BoardDayLines two_rows()
{
    BoardDayLines lines;
    lines.heading = " board 2026-12-16 ";
    lines.rows = {board_row_text(1, 41, "ada"), board_row_text(12, 9, "b\xc3\xa9")};
    lines.own_row = 1;
    return lines;
}

// Pixels of a line of the back buffer that differ from the text drawn alone
// on BACKGROUND (the backdrop when null, else black).
long line_differences(int y, const std::string &text, int x, int fg, int bg, bool centred, bool on_backdrop)
{
    BITMAP *want = create_bitmap(SCREEN_W_PX, LINE_H);
    if (on_backdrop)
        blit(background_bmp, want, 0, y, 0, 0, SCREEN_W_PX, LINE_H);
    else
        clear_to_color(want, black);
    if (centred)
        textout_centre_ex(want, game_font, text.c_str(), x, 0, fg, bg);
    else
        textout_ex(want, game_font, text.c_str(), x, 0, fg, bg);
    long differences = 0;
    for (int row = 0; row < LINE_H; ++row)
        for (int px = 0; px < SCREEN_W_PX; ++px)
            differences += !(pixel_rgb(back_buffer, px, y + row) == pixel_rgb(want, px, row));
    destroy_bitmap(want);
    return differences;
}

void press(int k)
{
    release_all_input();
    ScoresScreen::update();
    key[k] = 1;
    ScoresScreen::update();
    release_all_input();
}

TEST(BoardDayPage, ComesAfterTheKeptTablesOnlyWhenOffered)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    ScopedEnv xdg("XDG_DATA_HOME", (dir / "nothing").c_str());
    release_all_input();

    // Not offered: one table, RIGHT stays on it, nothing asked.
    offer_board_day_page(nullptr, nullptr);
    ScoresScreen::enter();
    press(KEY_RIGHT);
    EXPECT_EQ(scores_table_shown(), 0u);

    offer_board_day_page(count_asks, two_rows);
    asked = 0;
    ScoresScreen::enter();
    EXPECT_EQ(asked, 1) << "asked for as the screen opens";
    press(KEY_RIGHT);
    EXPECT_EQ(scores_table_shown(), 1u);
    ScoresScreen::draw();
    EXPECT_EQ(
        line_differences(SCORES_HEADING_Y, " board 2026-12-16 ", SCREEN_W_PX / 2, black, white, true, true),
        0);
    EXPECT_EQ(line_differences(SCORES_FIRST_ROW_Y, "  1    41 ada", SCORES_ROW_X, white, -1, false, true), 0);
    EXPECT_EQ(line_differences(SCORES_FIRST_ROW_Y + SCORES_ROW_STEP, " 12     9 b?", SCORES_ROW_X, black,
                               white, false, true),
              0)
        << "the player's own row, highlighted";
    // SPACE watches nothing there; RIGHT goes round to the first table.
    press(KEY_SPACE);
    EXPECT_FALSE(ScoresScreen::is_finished());
    press(KEY_RIGHT);
    EXPECT_EQ(scores_table_shown(), 0u);
    press(KEY_LEFT);
    EXPECT_EQ(scores_table_shown(), 1u);
    offer_board_day_page(nullptr, nullptr);
}

TEST(BoardLine, UnderTheScoreCutWhereWordsEnd)
{
    const struct {
        std::string line;
        std::vector<std::string> drawn;
    } cases[] = {
        {"", {}},
        {"board: rank 4 of 37", {"board: rank 4 of 37"}},
        {"board: the game was played on 2026-12-09, not today's challenge",
         {"board: the game was played on", "2026-12-09, not today's challenge"}},
    };
    for (const auto &c : cases) {
        show_board_line(c.line);
        GameOverScreen::draw();
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(line_differences(BOARD_LINE_Y + (int)i * BOARD_LINE_STEP,
                                       i < c.drawn.size() ? c.drawn[i] : "", 300, white, -1, true, false),
                      0)
                << c.line << ", line " << i + 1;
    }
    show_board_line("");
}

}  // namespace
