// SPDX-License-Identifier: MIT
#include "app/presentation.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/start_failure.h"
#include "core/flags.h"
#include "core/resources.h"

using Clock = std::chrono::steady_clock;

// Room a window manager needs around a window for its frame and panels.
constexpr int WINDOW_FRAME_W = 32;
constexpr int WINDOW_FRAME_H = 64;

// The timer's ticks come every 1/60 s. Under a frame cap the loop wakes a
// little before the next one is expected and then looks again in short
// slices until it has come: its update runs within about a slice of the
// tick, for two or three wake-ups a tick.
constexpr Clock::duration TICK_PERIOD = std::chrono::microseconds(16667);
constexpr Clock::duration TICK_EARLY = std::chrono::microseconds(2000);
constexpr Clock::duration TICK_LOOK_SLICE = std::chrono::microseconds(1000);
// With no frame wanted (a paused game) the loop only looks at the keys once
// a tick: it sleeps until the tick is expected and then in longer slices,
// for about one wake-up a tick.
constexpr Clock::duration IDLE_LOOK_SLICE = std::chrono::microseconds(4000);

namespace {
struct Presentation {
    int scale = 1;
    int x = 0;
    int y = 0;
    BITMAP *scaled = nullptr;   // the picture at the display's scale; scale > 1 only
    int max_fps = 0;
    Clock::duration frame_time{};
    Clock::time_point next_frame{};
    Clock::time_point tick_seen{};   // when a wait last found a tick come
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
        shown.frame_time = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / max_fps));
    shown.next_frame = Clock::now();
    shown.tick_seen = Clock::time_point();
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

// The scale the settings ask for, bounded by what the desktop can hold: a
// picture larger than it would be cut. A window needs room for its frame
// besides; a full screen is the desktop.
static int chosen_scale(const Settings &s, bool known, int dw, int dh)
{
    if (!known)
        return s.scale == SCALE_AUTO ? 1 : s.scale;
    const bool window = s.display == DisplayKind::WINDOW;
    const int fit = window ? largest_fitting_scale(dw - WINDOW_FRAME_W, dh - WINDOW_FRAME_H)
                           : largest_fitting_scale(dw, dh);
    if (s.scale == SCALE_AUTO)
        return fit;
    if (s.scale > fit) {
        std::fprintf(stderr, "vorlen: warning: scale %d does not fit the %dx%d desktop; using %d\n", s.scale, dw,
                     dh, fit);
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

// The picture is made in 32-bit colour; on fewer than 15 bits a pixel the
// library cannot show it without garbling it.
constexpr int MIN_DESKTOP_DEPTH = 15;

void set_display_mode(const Settings &settings)
{
    const int depth = desktop_color_depth();
    if (depth > 0 && depth < MIN_DESKTOP_DEPTH)
        fail_start("vorlen: needs a display of %d bits per pixel or more\n", MIN_DESKTOP_DEPTH);
    int dw = SCREEN_W_PX, dh = SCREEN_H_PX;
    const bool known = desktop_size(dw, dh);
    if (known && (dw < SCREEN_W_PX || dh < SCREEN_H_PX))
        std::fprintf(stderr, "vorlen: warning: the %dx%d desktop is smaller than the game's %dx%d picture; "
                             "part of it will not show\n",
                     dw, dh, SCREEN_W_PX, SCREEN_H_PX);
    const int scale = chosen_scale(settings, known, dw, dh);
    const int w = SCREEN_W_PX * scale, h = SCREEN_H_PX * scale;
    // Full screen at a larger scale keeps the desktop's resolution.
    if (scale == 1 || !known) {
        dw = w;
        dh = h;
    }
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

// The next frame is due a frame's time after this one; a frame that came
// late starts the count afresh rather than rushing to catch up.
static void schedule_next_frame()
{
    const Clock::time_point now = Clock::now();
    shown.next_frame += shown.frame_time;
    if (shown.next_frame < now)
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
        schedule_next_frame();
}

bool frame_due()
{
    return shown.max_fps == 0 || Clock::now() >= shown.next_frame;
}

// nanosleep, unlike the standard library's sleeps, returns when a signal's
// handler has run (SA_RESTART never restarts it), so the loop sees the
// request at once; the exit signals are taken by this thread alone.
static void sleep_until(Clock::time_point until)
{
    const Clock::duration left = until - Clock::now();
    if (left <= Clock::duration::zero())
        return;
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    const timespec wait{(time_t)(ns / 1000000000), (long)(ns % 1000000000)};
    nanosleep(&wait, nullptr);
}

// When to look for the next tick: a little before it is expected, and at
// least a slice from now.
static Clock::time_point next_tick_look()
{
    const Clock::time_point tick_expected = shown.tick_seen + TICK_PERIOD - TICK_EARLY;
    return std::max(tick_expected, Clock::now() + TICK_LOOK_SLICE);
}

static void note_tick_seen()
{
    if (tick_counter.load() > 0)
        shown.tick_seen = Clock::now();
}

void wait_for_tick_or_frame()
{
    sleep_until(std::min(shown.next_frame, next_tick_look()));
    note_tick_seen();
}

void wait_for_tick()
{
    sleep_until(std::max(shown.tick_seen + TICK_PERIOD, Clock::now() + IDLE_LOOK_SLICE));
    note_tick_seen();
}
