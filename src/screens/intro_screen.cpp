// SPDX-License-Identifier: MIT
#include "screens/intro_screen.h"

#include <allegro.h>

#include "core/flags.h"
#include "core/resources.h"

std::int32_t intro_ticks = 0;

static constexpr std::int32_t INTRO_TICKS = 120;

void IntroScreen::enter()
{
    esc_latch = true;
    // Ticks that piled up while start-up loaded the assets are dropped.
    tick_counter.store(0);
    intro_ticks = 0;
    screen_done = false;
}

bool IntroScreen::is_finished()
{
    return quit_requested || screen_done;
}

void IntroScreen::update()
{
    ++intro_ticks;
    // keypressed() asks the key buffer, which nothing ever empties: a key
    // pressed while start-up was still loading ends the intro at once.
    if (intro_ticks > INTRO_TICKS || (mouse_b & 1) || keypressed()) {
        position_mouse(400, 200);
        screen_done = true;
    }
}

void IntroScreen::draw()
{
    clear_to_color(back_buffer, black);
    textout_centre_ex(back_buffer, game_font, "quorvanel + duskimbo present", 320, 40, white, -1);
}
