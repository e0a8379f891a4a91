#include "e2e/expected_frame.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace e2e {

// Without a display the library still draws, loads and converts; the
// real-window tests need nothing else of it in their own process.
static void start_library()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "cannot install the library headless\n");
        std::exit(2);
    }
    set_color_depth(32);
}

FONT *asset_font()
{
    start_library();
    static FONT *font_loaded = load_bitmap_font((data_dir() + "/bmp/font.pcx").c_str(), nullptr, nullptr);
    return font_loaded;
}

Screenshot render_expected(const std::function<void(BITMAP *)> &draw)
{
    start_library();
    BITMAP *bmp = create_bitmap(640, 480);
    clear_to_color(bmp, makecol(0, 0, 0));
    draw(bmp);
    Screenshot shot;
    shot.width = bmp->w;
    shot.height = bmp->h;
    shot.rgb.resize(static_cast<size_t>(bmp->w) * bmp->h * 3);
    for (int y = 0; y < bmp->h; ++y)
        for (int x = 0; x < bmp->w; ++x) {
            const int c = getpixel(bmp, x, y);
            shot.set_pixel(x, y, Rgb{getr32(c), getg32(c), getb32(c)});
        }
    destroy_bitmap(bmp);
    return shot;
}

const Screenshot &intro_frame()
{
    static const Screenshot frame = render_expected([](BITMAP *bmp) {
        textout_centre_ex(bmp, asset_font(), "quorvanel + duskimbo present", 320, 40, makecol(255, 255, 255), -1);
    });
    return frame;
}

bool shows_intro(const Screenshot &shot)
{
    return shot.count_differences(intro_frame()) == 0;
}

}  // namespace e2e
