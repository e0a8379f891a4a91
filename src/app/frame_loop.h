// SPDX-License-Identifier: MIT
#pragma once
// The one frame loop every screen runs in. A screen is a type with four static
// operations (enter, is_finished, update, draw); the loop is instantiated per
// screen type, so every call below is resolved when the program is built.
#include <allegro.h>
#include <aldumb.h>

#include "app/exit_requests.h"
#include "app/presentation.h"
#include "core/flags.h"
#include "core/loop_edge.h"
#include "core/resources.h"
#include "core/sound.h"

// Simulates in fixed 60 Hz steps and draws as often as the machine allows
// (or as the frame cap lets it). is_finished is asked once per frame, before
// the ticks, so a flag set by an update still lets that frame's ticks and
// picture finish. A signal or the close button is acted on between frames.
template <typename Screen, typename Edge = PlainEdge>
void run_screen()
{
    clear_to_color(back_buffer, black);
    Screen::enter();
    Edge::entered();
    for (;;) {
        if (Screen::is_finished() || Edge::finished())
            return;
        honour_exit_requests();
        al_poll_duh(music_player);
        while (Edge::tick_pending()) {
            poll_mouse();
            Edge::before_update();
            Screen::update();
            Edge::after_update();
        }
        Edge::before_draw();
        Screen::draw();
        present_frame();
    }
}
