// SPDX-License-Identifier: MIT
#pragma once
// Pictures the game should show, drawn by the library itself (headless, into
// a memory bitmap) from the asset files, to compare with real screenshots.
#include <allegro.h>

#include <functional>

#include "e2e/window_harness.h"

namespace e2e {

// Draws into a black 640x480 32-bit memory bitmap and returns it as a picture.
Screenshot render_expected(const std::function<void(BITMAP *)> &draw);

// The game's font, loaded from the repository's data/.
FONT *asset_font();

// The intro screen: black, its one white line centred on x = 320, top at y = 40.
const Screenshot &intro_frame();
bool shows_intro(const Screenshot &shot);

// Pixels of a rectangle [x0, x1) x [y0, y1) that differ between two pictures.
long differences_in(const Screenshot &shot, const Screenshot &expected, int x0, int y0, int x1, int y1);

// An image of the repository's data/, loaded once and kept.
BITMAP *asset_bitmap(const char *relative);

// The title menu with START (0) or EXIT (1) highlighted; with the highlight
// hidden, as on the odd ticks of the confirmation's blink.
const Screenshot &title_menu_frame(int selection, bool highlight_shown = true);
// The title picture alone, as in the confirmation's last nine ticks.
const Screenshot &title_picture_frame();
bool shows_title_menu(const Screenshot &shot, int selection);

// The game-over screen for a final score.
Screenshot game_over_frame(int score);
// Its first line is there: the rows of "your final score was:" on black.
bool shows_game_over(const Screenshot &shot);
// The score a game-over picture shows exactly, or -1 for none of 0..max_score.
int final_score_shown(const Screenshot &shot, int max_score);

// The play screen's anchor over the backdrop with the first tie leaving it
// downwards; pickups falling through it spoil the match for a moment.
bool shows_play_anchor(const Screenshot &shot);
// The seconds of the play screen's "time left:N" line, or -1 when no N in
// 0..60 matches: its white glyphs exactly, and every pixel left of x = 136,
// where pickups never reach.
int play_seconds_shown(const Screenshot &shot);
// The play screen's score line at (5, 35), or -1 for none of 0..99.
int play_score_shown(const Screenshot &shot);

}  // namespace e2e
