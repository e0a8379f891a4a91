#pragma once
// The one frame loop every screen runs in. A screen is a type with four static
// operations (enter, is_finished, update, draw); the loop is instantiated per
// screen type, so every call below is resolved when the program is built.
#include <allegro.h>
#include <aldumb.h>

#include "shell/flags.h"
#include "shell/resources.h"
#include "shell/sound.h"

// Simulates in fixed 60 Hz steps and draws as often as the machine allows:
// nothing here waits. is_finished is asked once per frame, before the ticks,
// so a flag set by an update still lets that frame's ticks and picture finish.
template <typename Screen>
void run_screen()
{
    clear_to_color(back_buffer, black);
    Screen::enter();
    for (;;) {
        if (Screen::is_finished())
            return;
        al_poll_duh(music_player);
        while (tick_counter.load() > 0) {
            poll_mouse();
            Screen::update();
            tick_counter.fetch_sub(1);
        }
        Screen::draw();
        blit(back_buffer, screen, 0, 0, 0, 0, SCREEN_W_PX, SCREEN_H_PX);
    }
}
