// SPDX-License-Identifier: MIT
#include "screens/game_over_screen.h"

#include <allegro.h>
#include <cstdio>
#include <vector>

#include "core/flags.h"
#include "core/resources.h"
#include "rules/play_state.h"

static std::string under_score;
// The board's line, cut where a word ends into as many lines as fit the width.
static std::vector<std::string> board_lines;

void show_under_score(const std::string &line)
{
    under_score = line;
}

// At most this many characters of the 16-pixel font a line, centred on 300.
constexpr std::size_t BOARD_LINE_COLUMNS = 36;

void show_board_line(const std::string &line)
{
    board_lines.clear();
    std::string rest = line;
    while (rest.size() > BOARD_LINE_COLUMNS && board_lines.size() < 3) {
        std::size_t cut = rest.rfind(' ', BOARD_LINE_COLUMNS);
        if (cut == std::string::npos || cut == 0)
            cut = BOARD_LINE_COLUMNS;
        board_lines.push_back(rest.substr(0, cut));
        rest = rest.substr(cut + (rest[cut] == ' ' ? 1 : 0));
    }
    if (!rest.empty())
        board_lines.push_back(rest.substr(0, BOARD_LINE_COLUMNS));
}

void GameOverScreen::enter()
{
    quit_requested = false;
    esc_latch = true;
    // Ticks left over from the game's last frame are not this screen's.
    tick_counter.store(0);
    screen_done = false;
}

bool GameOverScreen::is_finished()
{
    return quit_requested || screen_done;
}

void GameOverScreen::update()
{
    // SPACE has no latch: one held since the game ended closes the screen at once.
    if ((key[KEY_ESC] && !esc_latch) || key[KEY_SPACE])
        quit_requested = true;
    esc_latch = key[KEY_ESC] != 0;
}

void GameOverScreen::draw()
{
    clear_to_color(back_buffer, black);
    // Centred on 300, not on the screen's middle.
    textout_centre_ex(back_buffer, game_font, "your final score was:", 300, 50, white, -1);
    std::snprintf(score_text, sizeof score_text, "score:%d", score);
    textout_centre_ex(back_buffer, game_font, score_text, 300, 70, white, -1);
    if (!under_score.empty())
        textout_centre_ex(back_buffer, game_font, under_score.c_str(), 300, UNDER_SCORE_Y, white, -1);
    for (std::size_t i = 0; i < board_lines.size(); ++i)
        textout_centre_ex(back_buffer, game_font, board_lines[i].c_str(), 300,
                          BOARD_LINE_Y + (int)i * BOARD_LINE_STEP, white, -1);
}
