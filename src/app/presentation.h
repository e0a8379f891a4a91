// SPDX-License-Identifier: MIT
#pragma once
// How the 640x480 picture in back_buffer reaches the display: the display
// mode, the scale, where on the display the picture sits, and how often a
// frame may be shown. The screens never learn any of it.
#include <allegro.h>

#include "app/settings.h"

// Sets the display mode the settings ask for. Scale 1 full screen is a
// switch to 640x480; a larger scale keeps the desktop's resolution and
// centres the picture on black. Full screen falls back to a window; when
// neither can be had the start fails with a message.
void set_display_mode(const Settings &settings);

// Copies back_buffer to the display at the chosen scale; under a frame cap
// it also sets when the next frame is due.
void present_frame();

// Whether a frame may be drawn now: always without a frame cap; under one,
// once the frame's time since the last has passed.
bool frame_due();

// Under a frame cap, between two frames: sleeps until the next frame is due
// or the next tick has come, whichever is first. A signal ends the sleep.
void wait_for_tick_or_frame();
// With no frame wanted, cap or none: sleeps until the next tick has come,
// or a little while before looking again. A signal ends the sleep.
void wait_for_tick();

// The whole-number scale in force, and the picture's top-left corner on the
// display.
int display_scale();
int picture_x();
int picture_y();

// The largest whole factor at which a 640x480 picture fits an area.
int largest_fitting_scale(int width, int height);

// Copies a 32-bit memory bitmap into another, each pixel as an NxN block.
void scale_picture(BITMAP *from, BITMAP *to, int scale);

// For tests and benchmarks: take these settings without a display mode.
void use_presentation(int scale, int max_fps);
