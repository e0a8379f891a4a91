// SPDX-License-Identifier: MIT
#include "screens/game_over_screen.h"

#include <allegro.h>
#include <cstdio>

#include "core/flags.h"
#include "core/resources.h"
#include "rules/play_state.h"

static std::string under_score;

void show_under_score(const std::string &line)
{
    under_score = line;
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
}
