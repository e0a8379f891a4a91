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

// Simulates in fixed 60 Hz steps and draws as often as the machine allows.
// Each pass runs the ticks that are due, then draws a frame; under a frame
// cap only the drawing waits, so a pass that comes before the next frame is
// due sleeps until it or the next tick, and the ticks (and the keys they
// read) keep their 60 Hz. is_finished is asked before each pass's ticks, so
// a flag set by an update still lets the rest of its pass run: the ticks,
// and the picture when one is due. An edge may hold the last picture instead
// of having the screen draw it again (a paused game) and put something over
// it; the frame is presented all the same. An edge may also want no frame
// at all while its picture shows what is to be shown (a paused game whose
// sign is up): the loop then only waits for the next tick. A signal or the
// close button is acted on between passes.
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
        const bool frame_wanted = Edge::frame_wanted();
        if (!frame_wanted || !frame_due()) {
            // An edge may hand out its ticks in slices: sleep only when none is left.
            if (!Edge::tick_pending()) {
                if (frame_wanted)
                    wait_for_tick_or_frame();
                else
                    wait_for_tick();
            }
            continue;
        }
        Edge::before_draw();
        if (!Edge::picture_held())
            Screen::draw();
        Edge::after_draw();
        present_frame();
    }
}
