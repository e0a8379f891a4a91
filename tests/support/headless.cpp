// SPDX-License-Identifier: MIT
#include "support/headless.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "app/startup.h"
#include "core/resources.h"
#include "core/sound.h"

// Gives the tests a game without a display: a one-time start that prepares memory bitmaps and
// assets, a reset for input and a pixel reader. A failed install or chdir exits with status 2.
void start_headless_allegro()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "cannot install the library headless\n");
        std::exit(2);
    }
    // Comes before the bitmaps are made: create_bitmap uses the current depth, and pixel_rgb
    // decodes 32-bit pixels.
    set_color_depth(32);
    if (chdir(VORLEN_DATA_DIR) != 0) {
        std::perror(VORLEN_DATA_DIR);
        std::exit(2);
    }
    make_colours();
    back_buffer = create_bitmap(640, 480);
    screen = create_bitmap(640, 480);
    load_assets();
    // No sound driver headless: plays reach the library and go nowhere.
    sweep_sample = load_sample("wav/sweep_high.wav");
}

void release_all_input()
{
    for (int k = 0; k < KEY_MAX; ++k)
        key[k] = 0;
    mouse_b = 0;
    clear_keybuf();
}

Rgb pixel_rgb(BITMAP *bmp, int x, int y)
{
    int c = getpixel(bmp, x, y);
    return Rgb{getr32(c), getg32(c), getb32(c)};
}
