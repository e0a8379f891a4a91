// SPDX-License-Identifier: MIT
// Start-up time: from the moment a process is spawned to the moment the
// intro's first frame has been copied to the display, for the game and for
// its floor -- a bare program making the same library calls in the same
// order and nothing else, timed step by step. Run without arguments it
// spawns itself as each in turn, alternating, and reports the spread. Needs
// an X display; run it from the data directory (bench/run.sh does both).
// A child can also be run alone, under callgrind: startup_bench --bare 0.
#include <allegro.h>
#include <aldumb.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "app/frame_loop.h"
#include "app/startup.h"
#include "core/resources.h"
#include "screens/intro_screen.h"

extern char **environ;

static std::int64_t now_ns()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (std::int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

// The child's figures, "name=value" on one line: times in ms since the spawn.
static std::int64_t spawned_ns;
static std::string figures;

static void stamp(const char *name)
{
    char text[64];
    std::snprintf(text, sizeof text, "%s=%.3f ", name, (double)(now_ns() - spawned_ns) / 1e6);
    figures += text;
}

// Under callgrind, the instructions from the process start to the first
// frame are dumped here, apart from whatever exit costs.
static int finish_child()
{
    CALLGRIND_DUMP_STATS_AT("first_frame");
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    figures += "rss_mb=" + std::to_string((double)usage.ru_maxrss / 1024.0);
    std::printf("%s\n", figures.c_str());
    std::fflush(stdout);
    return 0;
}

static int intro_frames;

// The intro as the game runs it, left as soon as its first frame is shown:
// is_finished is asked right after the copy to the display.
struct FirstIntroFrame {
    static void enter() { IntroScreen::enter(); }
    static bool is_finished()
    {
        if (intro_frames > 0) {
            stamp("first_frame");
            return true;
        }
        return IntroScreen::is_finished();
    }
    static void update() { IntroScreen::update(); }
    static void draw()
    {
        IntroScreen::draw();
        ++intro_frames;
    }
};

static int run_game()
{
    stamp("main");
    init_game();
    stamp("start_up_done");
    run_screen<FirstIntroFrame>();
    return finish_child();
}

static volatile int bare_ticks;
static void bare_tick()
{
    bare_ticks = bare_ticks + 1;
}

// The floor: start-up's library calls and the intro's first frame, bare.
static int run_bare()
{
    stamp("main");
    allegro_init();
    stamp("allegro_init");
    install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr);
    atexit(&dumb_exit);
    set_mixer_quality(2);
    dumb_register_stdfiles();
    load_sample("wav/sweep_high.wav");
    stamp("sound");
    set_color_depth(32);
    install_keyboard();
    stamp("keyboard");
    install_mouse();
    install_timer();
    set_alpha_blender();
    install_int_ex(bare_tick, BPS_TO_TIMER(60));
    stamp("mouse_timer");
    set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, 640, 480, 0, 0);
    stamp("gfx_mode");
    const int fg = makecol(255, 255, 255);
    const int bg = makecol(0, 0, 0);
    BITMAP *buffer = create_bitmap(640, 480);
    load_bitmap("bmp/background.bmp", nullptr);
    load_bitmap("bmp/icons2.bmp", nullptr);
    load_bitmap("bmp/title.bmp", nullptr);
    stamp("images");
    FONT *f = load_bitmap_font("bmp/font.pcx", nullptr, nullptr);
    stamp("font");
    clear_to_color(buffer, bg);
    clear_to_color(buffer, bg);
    textout_centre_ex(buffer, f, "quorvanel + duskimbo present", 320, 40, fg, -1);
    blit(buffer, screen, 0, 0, 0, 0, 640, 480);
    stamp("first_frame");
    return finish_child();
}

using Figures = std::map<std::string, std::vector<double>>;

// Spawns this program as a child of the given kind, with the clock read just
// before, and collects the child's figures through a pipe.
static bool spawn_once(const char *self, const char *kind, Figures &into)
{
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);

    char when[32];
    std::string kind_flag = std::string("--") + kind;
    const std::int64_t t0 = now_ns();
    std::snprintf(when, sizeof when, "%" PRId64, t0);
    char *argv[] = {const_cast<char *>(self), &kind_flag[0], when, nullptr};
    pid_t pid;
    const int err = posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (err != 0) {
        close(fds[0]);
        return false;
    }
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, (size_t)n);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || out.find("first_frame=") == std::string::npos)
        return false;
    std::istringstream words(out);
    std::string word;
    while (words >> word) {
        const size_t eq = word.find('=');
        if (eq != std::string::npos)
            into[word.substr(0, eq)].push_back(std::atof(word.c_str() + eq + 1));
    }
    return true;
}

static void report(const char *kind, const Figures &figures, const std::vector<std::string> &order)
{
    for (const std::string &name : order) {
        auto it = figures.find(name);
        if (it == figures.end())
            continue;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
        const char *unit = name == "rss_mb" ? "MB" : "ms";
        std::printf("STARTUP %s %-14s median %7.2f %s (min %.2f, max %.2f)\n", kind, name.c_str(), median,
                    unit, v.front(), v.back());
    }
}

int main(int argc, char *argv[])
{
    if (argc == 3 && (std::strcmp(argv[1], "--game") == 0 || std::strcmp(argv[1], "--bare") == 0)) {
        spawned_ns = std::strtoll(argv[2], nullptr, 10);
        return std::strcmp(argv[1], "--game") == 0 ? run_game() : run_bare();
    }

    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0)
        return 1;
    self[len] = '\0';

    Figures game, bare;
    for (int r = 0; r < runs; ++r) {
        if (!spawn_once(self, "game", game) || !spawn_once(self, "bare", bare)) {
            std::fprintf(stderr, "startup_bench: run %d failed\n", r + 1);
            return 1;
        }
        std::printf("run %d: game %.2f ms, bare %.2f ms to the first intro frame shown\n", r + 1,
                    game["first_frame"].back(), bare["first_frame"].back());
    }
    report("game", game, {"main", "start_up_done", "first_frame", "rss_mb"});
    report("bare", bare,
           {"main", "allegro_init", "sound", "keyboard", "mouse_timer", "gfx_mode", "images", "font",
            "first_frame", "rss_mb"});
    return 0;
}
