// SPDX-License-Identifier: MIT
// What showing a frame costs at a scale: present_frame, side by side with a
// bare loop making the same library calls (scale_picture into a bitmap of
// the same size, then the same blit to the same place). Nothing else of
// the frame loop runs in either; the picture is a play frame drawn once.
//
//   present_bench --headless SCALE [rounds] [seconds]   memory bitmap as the display
//   present_bench --window SCALE [rounds] [seconds]     a real window of 640x480 times SCALE
//
// One scale per process: the presentation is set up once, as the game does.
// --window needs an X display large enough for the window; run it from the
// data directory (bench/run.sh does both).
#include <allegro.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "app/presentation.h"
#include "app/settings.h"
#include "app/startup.h"
#include "bench_frame.h"
#include "core/resources.h"
#include "support/headless.h"

using Clock = std::chrono::steady_clock;

static double thread_cpu_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

struct Round {
    double wall_ns;   // per frame
    double cpu_ns;    // main thread's CPU time per frame
};

// Runs `show` for the round's length and returns its cost per frame.
template <typename Show>
static Round timed_round(double seconds, Show show)
{
    const auto length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    long frames = 0;
    const double cpu0 = thread_cpu_seconds();
    const Clock::time_point start = Clock::now();
    Clock::time_point now = start;
    while (now - start < length) {
        show();
        ++frames;
        now = Clock::now();
    }
    const double wall = std::chrono::duration<double>(now - start).count();
    const double cpu = thread_cpu_seconds() - cpu0;
    return {wall * 1e9 / (double)frames, cpu * 1e9 / (double)frames};
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// The bare loop's own copy of the scaled picture, and where it goes.
static BITMAP *bare_scaled;
static int bare_scale;

static void bare_present()
{
    if (bare_scale == 1) {
        blit(back_buffer, screen, 0, 0, picture_x(), picture_y(), SCREEN_W_PX, SCREEN_H_PX);
        return;
    }
    scale_picture(back_buffer, bare_scaled, bare_scale);
    blit(bare_scaled, screen, 0, 0, picture_x(), picture_y(), bare_scaled->w, bare_scaled->h);
}

int main(int argc, char *argv[])
{
    const bool headless = argc > 2 && std::strcmp(argv[1], "--headless") == 0;
    const bool window = argc > 2 && std::strcmp(argv[1], "--window") == 0;
    const int scale = argc > 2 ? std::atoi(argv[2]) : 0;
    if ((!headless && !window) || scale < MIN_SCALE || scale > MAX_SCALE) {
        std::fprintf(stderr, "usage: present_bench --headless|--window SCALE [rounds] [seconds]\n");
        return 2;
    }
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 5;
    const double seconds = argc > 4 ? std::atof(argv[4]) : 1.0;

    if (headless) {
        start_headless_allegro();
        use_presentation(scale, 0);
        destroy_bitmap(screen);
        screen = create_bitmap(SCREEN_W_PX * scale, SCREEN_H_PX * scale);
    } else {
        Settings settings;
        settings.display = DisplayKind::WINDOW;
        settings.scale = scale;
        init_game(settings);
    }
    if (display_scale() != scale) {
        std::fprintf(stderr, "present_bench: asked for scale %d, got %d\n", scale, display_scale());
        return 1;
    }
    bare_scale = scale;
    bare_scaled = scale > 1 ? create_bitmap(SCREEN_W_PX * scale, SCREEN_H_PX * scale) : nullptr;

    set_up_measured_play();
    PlayScreen::draw();
    const char *where = headless ? "headless" : "window";
    std::printf("%s scale %d: display %dx%d%s, picture at (%d, %d)\n", where, scale, screen->w, screen->h,
                headless ? " (memory bitmap)" : "", picture_x(), picture_y());

    // An untimed pair first: page faults and the server's first uploads.
    timed_round(seconds / 4, present_frame);
    timed_round(seconds / 4, bare_present);

    std::vector<double> ratios, cpu_ratios;
    double real_ns = 0.0, bare_ns = 0.0, real_cpu = 0.0, bare_cpu = 0.0;
    for (int r = 0; r < rounds; ++r) {
        // Alternate which goes first, so a drift in machine load hits both alike.
        Round real, bare;
        if (r % 2 == 0) {
            real = timed_round(seconds, present_frame);
            bare = timed_round(seconds, bare_present);
        } else {
            bare = timed_round(seconds, bare_present);
            real = timed_round(seconds, present_frame);
        }
        real_ns += real.wall_ns / rounds;
        bare_ns += bare.wall_ns / rounds;
        real_cpu += real.cpu_ns / rounds;
        bare_cpu += bare.cpu_ns / rounds;
        ratios.push_back(real.wall_ns / bare.wall_ns);
        cpu_ratios.push_back(real.cpu_ns / bare.cpu_ns);
        std::printf("round %d: present_frame %.0f ns (%.0f CPU), bare %.0f ns (%.0f CPU), ratio %.3f\n", r + 1,
                    real.wall_ns, real.cpu_ns, bare.wall_ns, bare.cpu_ns, real.wall_ns / bare.wall_ns);
        std::fflush(stdout);
    }
    std::printf("PRESENT %s scale %d: present_frame %.0f ns/frame (%.0f fps), bare %.0f ns/frame (%.0f fps); "
                "real/bare: ratio of means %.3f, median %.3f (min %.3f, max %.3f); main-thread CPU per frame "
                "%.0f vs %.0f ns, median ratio %.3f\n",
                where, scale, real_ns, 1e9 / real_ns, bare_ns, 1e9 / bare_ns, real_ns / bare_ns, median(ratios),
                *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()),
                real_cpu, bare_cpu, median(cpu_ratios));
    // The same, for bench/present_bench.sh's table.
    std::printf("FIGURES %s %d %.0f %.0f %.3f %.3f %.0f %.0f\n", where, scale, real_ns, bare_ns, real_ns / bare_ns,
                median(ratios), real_cpu, bare_cpu);
    return 0;
}
