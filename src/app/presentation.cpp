// SPDX-License-Identifier: MIT
#include "app/presentation.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/start_failure.h"
#include "core/resources.h"

// Room a window manager needs around a window for its frame and panels.
constexpr int WINDOW_FRAME_W = 32;
constexpr int WINDOW_FRAME_H = 64;

namespace {
struct Presentation {
    int scale = 1;
    int x = 0;
    int y = 0;
    BITMAP *scaled = nullptr;   // the picture at the display's scale; scale > 1 only
    int max_fps = 0;
    std::chrono::steady_clock::duration frame_time{};
    std::chrono::steady_clock::time_point next_frame{};
};
Presentation shown;
}  // namespace

int display_scale() { return shown.scale; }
int picture_x() { return shown.x; }
int picture_y() { return shown.y; }

int largest_fitting_scale(int width, int height)
{
    const int fit = std::min(width / SCREEN_W_PX, height / SCREEN_H_PX);
    return std::max(MIN_SCALE, std::min(MAX_SCALE, fit));
}

void scale_picture(BITMAP *from, BITMAP *to, int scale)
{
    const int w = from->w;
    for (int y = 0; y < from->h; ++y) {
        const auto *src = reinterpret_cast<const std::uint32_t *>(from->line[y]);
        auto *dst = reinterpret_cast<std::uint32_t *>(to->line[y * scale]);
        for (int x = 0; x < w; ++x)
            for (int k = 0; k < scale; ++k)
                dst[x * scale + k] = src[x];
        for (int k = 1; k < scale; ++k)
            std::memcpy(to->line[y * scale + k], dst, sizeof(std::uint32_t) * (size_t)(w * scale));
    }
}

static void set_frame_cap(int max_fps)
{
    shown.max_fps = max_fps;
    if (max_fps > 0)
        shown.frame_time = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(1.0 / max_fps));
    shown.next_frame = std::chrono::steady_clock::now();
}

void use_presentation(int scale, int max_fps)
{
    shown.scale = scale;
    shown.x = shown.y = 0;
    if (shown.scaled && shown.scaled->w != SCREEN_W_PX * scale) {
        destroy_bitmap(shown.scaled);
        shown.scaled = nullptr;
    }
    if (scale > 1 && !shown.scaled)
        shown.scaled = create_bitmap(SCREEN_W_PX * scale, SCREEN_H_PX * scale);
    set_frame_cap(max_fps);
}

static bool desktop_size(int &w, int &h)
{
    return get_desktop_resolution(&w, &h) == 0 && w > 0 && h > 0;
}

// The scale the settings ask for, bounded by what the display can hold.
static int chosen_scale(const Settings &s)
{
    int dw = SCREEN_W_PX, dh = SCREEN_H_PX;
    const bool known = desktop_size(dw, dh);
    const bool window = s.display == DisplayKind::WINDOW;
    if (s.scale == SCALE_AUTO) {
        if (!known)
            return 1;
        return window ? largest_fitting_scale(dw - WINDOW_FRAME_W, dh - WINDOW_FRAME_H)
                      : largest_fitting_scale(dw, dh);
    }
    // A full screen is the desktop: a picture larger than it would be cut.
    if (!window && known && s.scale > largest_fitting_scale(dw, dh)) {
        const int fit = largest_fitting_scale(dw, dh);
        std::fprintf(stderr, "vorlen: warning: scale %d does not fit the %dx%d desktop; using %d\n",
                     s.scale, dw, dh, fit);
        return fit;
    }
    return s.scale;
}

static void centre_on_black(int scale)
{
    shown.scale = scale;
    shown.x = (SCREEN_W - SCREEN_W_PX * scale) / 2;
    shown.y = (SCREEN_H - SCREEN_H_PX * scale) / 2;
    if (scale > 1) {
        shown.scaled = create_bitmap(SCREEN_W_PX * scale, SCREEN_H_PX * scale);
        if (!shown.scaled)
            fail_start("vorlen: cannot make the %dx%d picture for scale %d\n", SCREEN_W_PX * scale,
                       SCREEN_H_PX * scale, scale);
        clear_to_color(screen, makecol(0, 0, 0));
    }
}

void set_display_mode(const Settings &settings)
{
    const int scale = chosen_scale(settings);
    const int w = SCREEN_W_PX * scale, h = SCREEN_H_PX * scale;
    int dw = w, dh = h;
    if (scale > 1)
        desktop_size(dw, dh);
    bool set = false;
    if (settings.display == DisplayKind::FULLSCREEN)
        set = set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, dw, dh, 0, 0) == 0;
    // Some desktops refuse a full-screen switch; a window still plays the same.
    if (!set)
        set = set_gfx_mode(GFX_AUTODETECT_WINDOWED, w, h, 0, 0) == 0;
    if (!set)
        fail_start("vorlen: cannot set a %dx%d display mode\n%s\n", w, h, allegro_error);
    centre_on_black(scale);
    set_frame_cap(settings.max_fps);
}

// Sleeps until the next frame is due; a frame that came late starts the
// count afresh rather than rushing to catch up.
static void wait_for_next_frame()
{
    const auto now = std::chrono::steady_clock::now();
    shown.next_frame += shown.frame_time;
    if (shown.next_frame > now)
        std::this_thread::sleep_until(shown.next_frame);
    else
        shown.next_frame = now;
}

void present_frame()
{
    if (shown.scale == 1) {
        blit(back_buffer, screen, 0, 0, shown.x, shown.y, SCREEN_W_PX, SCREEN_H_PX);
    } else {
        scale_picture(back_buffer, shown.scaled, shown.scale);
        blit(shown.scaled, screen, 0, 0, shown.x, shown.y, shown.scaled->w, shown.scaled->h);
    }
    if (shown.max_fps > 0)
        wait_for_next_frame();
}
