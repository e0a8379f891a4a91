// SPDX-License-Identifier: MIT
// The real frame loop in a real window, side by side with a bare loop that
// makes the same draw calls and copies to the screen. Needs an X display;
// run it from the data directory (bench/run.sh does both).
#include <allegro.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "app/frame_loop.h"
#include "app/startup.h"
#include "bench_frame.h"
#include "core/flags.h"
#include "core/resources.h"

using Clock = std::chrono::steady_clock;

static Clock::duration round_length;
static Clock::time_point round_start;
static double round_cpu_start;
static long frames;

// CPU time of the main thread: what a frame costs, less exposed than the
// wall clock to other processes taking turns on the same cores.
static double thread_cpu_seconds()
{
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// One round's figures.
struct Round {
    double fps;
    double cpu_us_per_frame;
};

static Round end_round()
{
    const double wall = std::chrono::duration<double>(Clock::now() - round_start).count();
    const double cpu = thread_cpu_seconds() - round_cpu_start;
    return {(double)frames / wall, cpu * 1e6 / (double)frames};
}

static void start_round()
{
    frames = 0;
    round_cpu_start = thread_cpu_seconds();
    round_start = Clock::now();
}

static bool round_over()
{
    return Clock::now() - round_start >= round_length;
}

// The play screen as the game runs it, ending when the round's time is up.
struct TimedPlayScreen {
    static void enter()
    {
        set_up_measured_play();
        // Ticks left over from the previous round are not this round's work.
        tick_counter.store(0);
        start_round();
    }
    static bool is_finished() { return PlayScreen::is_finished() || round_over(); }
    static void update() { PlayScreen::update(); }
    static void draw()
    {
        PlayScreen::draw();
        ++frames;
    }
};

static Round game_round()
{
    run_screen<TimedPlayScreen>();
    return end_round();
}

static Round bare_round()
{
    set_up_measured_play();
    const BareFrame frame = capture_bare_frame();
    clear_to_color(back_buffer, black);
    start_round();
    while (!round_over()) {
        bare_draw(frame);
        blit(back_buffer, screen, 0, 0, 0, 0, SCREEN_W_PX, SCREEN_H_PX);
        ++frames;
    }
    return end_round();
}

static double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

int main(int argc, char *argv[])
{
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    const double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
    round_length = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));

    init_game();
    set_up_measured_play();
    if (!bare_draw_matches_play()) {
        std::fprintf(stderr, "loop_bench: the bare loop does not draw the play view's picture\n");
        return 1;
    }

    // One untimed pair of rounds first: the first frames after the mode is set
    // pay for page faults and the server's first uploads.
    const Clock::duration measured_length = round_length;
    round_length = measured_length / 4;
    game_round();
    bare_round();
    round_length = measured_length;

    std::vector<double> fps_ratios, cpu_ratios;
    double game_fps = 0.0, bare_fps = 0.0, game_cpu = 0.0, bare_cpu = 0.0;
    for (int r = 0; r < rounds; ++r) {
        // Alternate which goes first, so a drift in machine load hits both alike.
        Round g, b;
        if (r % 2 == 0) {
            g = game_round();
            b = bare_round();
        } else {
            b = bare_round();
            g = game_round();
        }
        game_fps += g.fps / rounds;
        bare_fps += b.fps / rounds;
        game_cpu += g.cpu_us_per_frame / rounds;
        bare_cpu += b.cpu_us_per_frame / rounds;
        fps_ratios.push_back(g.fps / b.fps);
        // Frames per CPU second, game over bare: above 1 when a game frame costs less.
        cpu_ratios.push_back(b.cpu_us_per_frame / g.cpu_us_per_frame);
        std::printf("round %d: game %.1f fps (%.1f us CPU/frame), bare %.1f fps (%.1f us CPU/frame), "
                    "fps ratio %.3f\n",
                    r + 1, g.fps, g.cpu_us_per_frame, b.fps, b.cpu_us_per_frame, g.fps / b.fps);
        std::fflush(stdout);
    }
    std::printf("LOOP fps: game %.1f, bare %.1f (means); ratio of means %.3f, median ratio %.3f "
                "(min %.3f, max %.3f)\n",
                game_fps, bare_fps, game_fps / bare_fps, median(fps_ratios),
                *std::min_element(fps_ratios.begin(), fps_ratios.end()),
                *std::max_element(fps_ratios.begin(), fps_ratios.end()));
    std::printf("LOOP main-thread CPU per frame: game %.1f us, bare %.1f us (means); "
                "frames per CPU second, game/bare: ratio of means %.3f, median ratio %.3f\n",
                game_cpu, bare_cpu, bare_cpu / game_cpu, median(cpu_ratios));
    return 0;
}
