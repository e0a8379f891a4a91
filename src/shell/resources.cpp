/*
 * Brings up the library, sound, input, timer and display, then loads the pictures and the font
 * into globals that the screens draw with. init_game runs these steps in an order that matters:
 * colours, back buffer and images all depend on the display mode set before them. The pointers are
 * null until it has run, so no screen may draw earlier. Failures the game cannot play through end
 * the program, mostly through fail_start.
 */
#include "shell/resources.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "shell/flags.h"
#include "shell/sound.h"

BITMAP *back_buffer = nullptr;
BITMAP *background_bmp = nullptr;
BITMAP *icons_bmp = nullptr;
BITMAP *title_bmp = nullptr;
FONT *game_font = nullptr;
int white = 0;
int black = 0;

// Relative paths, so they are looked up from the working directory.
static const char BACKGROUND_PATH[] = "bmp/background.bmp";
static const char ICONS_PATH[] = "bmp/icons2.bmp";
static const char TITLE_PATH[] = "bmp/title.bmp";
static const char FONT_PATH[] = "bmp/font.pcx";

// Does not return, and callers count on that: load_image reads the bitmap's size straight after
// its null check. A message longer than 511 characters is cut.
void fail_start(const char *format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The manual asks for text mode before a message once graphics are set.
    set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    allegro_message("%s", text);
    std::exit(1);
}

void make_colours()
{
    white = makecol(255, 255, 255);
    black = makecol(0, 0, 0);
}

static BITMAP *load_image(const char *path, int min_w, int min_h)
{
    BITMAP *bmp = load_bitmap(path, nullptr);
    if (!bmp)
        fail_start("vorlen: cannot load %s\nThe game needs its data directory as working directory.\n", path);
    // A minimum, not an exact size: the screens copy a full 640x480 area from the backgrounds, and
    // a larger picture just shows its top left part.
    if (bmp->w < min_w || bmp->h < min_h)
        fail_start("vorlen: %s is %dx%d, smaller than the %dx%d the game needs\n",
                   path, bmp->w, bmp->h, min_w, min_h);
    return bmp;
}

void load_assets()
{
    background_bmp = load_image(BACKGROUND_PATH, SCREEN_W_PX, SCREEN_H_PX);
    icons_bmp = load_image(ICONS_PATH, 192, 48);
    title_bmp = load_image(TITLE_PATH, SCREEN_W_PX, SCREEN_H_PX);
    game_font = load_bitmap_font(FONT_PATH, nullptr, nullptr);
    if (!game_font)
        fail_start("vorlen: cannot load %s\nThe game needs its data directory as working directory.\n", FONT_PATH);
}

static void set_display_mode()
{
    // Zero means success here, as with the other Allegro setup calls below.
    if (set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, SCREEN_W_PX, SCREEN_H_PX, 0, 0) == 0)
        return;
    // Some desktops refuse a full-screen switch; a window still plays the same.
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, SCREEN_W_PX, SCREEN_H_PX, 0, 0) == 0)
        return;
    fail_start("vorlen: cannot set a 640x480 display mode\n%s\n", allegro_error);
}

void init_game()
{
    // Without the library there is no graphics mode to leave and no allegro_message, so this
    // failure goes to stderr instead of through fail_start.
    if (allegro_init() != 0) {
        std::fprintf(stderr, "vorlen: cannot start the Allegro library (is there an X display?)\n%s\n",
                     allegro_error);
        std::exit(1);
    }
    init_sound();
    // Must come before the mode is set, which takes its depth from here.
    set_color_depth(32);
    install_keyboard();
    install_mouse();
    install_timer();
    set_alpha_blender();
    LOCK_FUNCTION(on_tick);
    // Calls on_tick 60 times a second; it needs install_timer to have run.
    install_int_ex(on_tick, BPS_TO_TIMER(60));
    set_display_mode();
    // Packed only now: the pixel layout is fixed by the mode just set.
    make_colours();
    back_buffer = create_bitmap(SCREEN_W_PX, SCREEN_H_PX);
    if (!back_buffer)
        fail_start("vorlen: cannot create the 640x480 back buffer\n");
    load_assets();
}
