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

}  // namespace e2e
