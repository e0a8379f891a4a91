// SPDX-License-Identifier: MIT
#include "app/startup.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <xalleg.h>
#include <X11/Xatom.h>

#include "app/exit_requests.h"
#include "app/presentation.h"
#include "app/start_failure.h"
#include "app/window_icon.h"
#include "core/asset_checks.h"
#include "core/flags.h"
#include "core/sound.h"
#include "input/key_array_driver.h"

static const char BACKGROUND_PATH[] = "bmp/background.bmp";
static const char ICONS_PATH[] = "bmp/icons2.bmp";
static const char TITLE_PATH[] = "bmp/title.bmp";
static const char FONT_PATH[] = "bmp/font.pcx";
static const char WINDOW_NAME[] = "vorlen";

// Four 48x48 cells side by side.
constexpr int ATLAS_MIN_W = 192;
constexpr int ATLAS_MIN_H = 48;

// Tells the player which file is unfit and why, then ends with status 1.
[[noreturn]] static void fail_asset(const char *path, const std::string &problem)
{
    const bool missing = problem.rfind("cannot be opened", 0) == 0;
    fail_start("vorlen: cannot use %s: the file %s\n%s", path, problem.c_str(),
               missing ? "The game needs its data directory as working directory.\n" : "");
}

// The header is checked first: the library's loader believes whatever sizes
// a damaged file claims.
static BITMAP *load_image(const char *path, int min_w, int min_h)
{
    std::string problem = bmp_file_problem(path);
    if (!problem.empty())
        fail_asset(path, problem);
    BITMAP *bmp = load_bitmap(path, nullptr);
    if (!bmp)
        fail_asset(path, "cannot be read by the library");
    problem = image_size_problem(bmp, min_w, min_h);
    if (!problem.empty())
        fail_asset(path, problem);
    return bmp;
}

// The font gets the same checks as the images: a silent exit with status 0
// would tell a launcher that the game ran fine.
static FONT *load_font(const char *path)
{
    std::string problem = font_file_problem(path);
    if (!problem.empty())
        fail_asset(path, problem);
    FONT *f = load_bitmap_font(path, nullptr, nullptr);
    if (!f)
        fail_asset(path, "cannot be read by the library");
    problem = font_problem(f);
    if (!problem.empty())
        fail_asset(path, problem);
    return f;
}

void load_assets()
{
    background_bmp = load_image(BACKGROUND_PATH, SCREEN_W_PX, SCREEN_H_PX);
    icons_bmp = load_image(ICONS_PATH, ATLAS_MIN_W, ATLAS_MIN_H);
    title_bmp = load_image(TITLE_PATH, SCREEN_W_PX, SCREEN_H_PX);
    game_font = load_font(FONT_PATH);
}

// Docks and task bars match the window to the desktop entry by these, and
// show the icon. The library names only some of its windows, so the class,
// the title and the icon are set on every window it has, once the mode has
// made them.
static void name_window()
{
    xwin_set_window_name(WINDOW_NAME, WINDOW_NAME);
    set_window_title(WINDOW_NAME);
    if (!_xwin.display)
        return;
    char name[] = "vorlen";
    XClassHint hint;
    hint.res_name = name;
    hint.res_class = name;
    const std::vector<unsigned long> icon = window_icon_cardinals();
    XLockDisplay(_xwin.display);
    const Atom icon_property = XInternAtom(_xwin.display, "_NET_WM_ICON", False);
    for (Window w : {_xwin.wm_window, _xwin.fs_window, _xwin.window})
        if (w != None) {
            XSetClassHint(_xwin.display, w, &hint);
            XStoreName(_xwin.display, w, name);
            // Format 32 data is an array of long to Xlib, whatever its width.
            XChangeProperty(_xwin.display, w, icon_property, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(icon.data()), (int)icon.size());
        }
    XFlush(_xwin.display);
    XUnlockDisplay(_xwin.display);
}

void init_game(const Settings &settings)
{
    if (allegro_init() != 0) {
        // The library's own reason on a line of its own, when it gives one.
        std::fprintf(stderr, "vorlen: cannot start the Allegro library (is there an X display?)\n%s%s",
                     allegro_error, allegro_error[0] ? "\n" : "");
        std::exit(1);
    }
    install_exit_handlers();
    init_sound(settings.volume);
    set_color_depth(32);
    install_keyboard();
    start_key_driving(settings.input);
    install_mouse();
    install_timer();
    set_alpha_blender();
    LOCK_FUNCTION(on_tick);
    install_int_ex(on_tick, BPS_TO_TIMER(60));
    set_display_mode(settings);
    name_window();
    // Packed only now: the pixel layout is fixed by the mode just set.
    make_colours();
    back_buffer = create_bitmap(SCREEN_W_PX, SCREEN_H_PX);
    if (!back_buffer)
        fail_start("vorlen: cannot create the 640x480 back buffer\n");
    load_assets();
}
