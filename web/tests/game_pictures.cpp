// SPDX-License-Identifier: MIT
// The game's own pictures of a recorded game, for the browser test to hold
// the page to: the play view drawn by PlayScreen::draw with the real
// library, headless, at the moments of web/tests/moments.h.
//
//   game_pictures DATA REPLAY GAME OUT
//       runs game GAME (from 1) of REPLAY and writes OUT/tick-N.rgb (640x480,
//       3 bytes a pixel, rows top first) at each moment; prints one line per
//       moment, "NAME<TAB>TICK".
//   game_pictures --crowded OUT.vrp
//       writes the crowded game of moments.h, 49 pickups at once, as a file.
//   game_pictures --flip REPLAY GAME TICK BIT OUT.vrp
//       writes REPLAY with key bit BIT of tick TICK of game GAME changed and
//       its record kept; prints the tick at which the checker finds it
//       parting from its record ("end" when no tick locates it).
#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "app/startup.h"
#include "core/resources.h"
#include "moments.h"
#include "rules/replay_format.h"

static std::string read_bytes(const char *path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "game_pictures: cannot read %s\n", path);
        std::exit(1);
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

static void write_bytes(const std::string &path, const std::string &bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    if (!out.flush()) {
        std::fprintf(stderr, "game_pictures: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

static ReplayFile read_replay(const char *path)
{
    const std::string bytes = read_bytes(path);
    ReplayFile f;
    const std::string problem = decode_replay(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size(), f);
    if (!problem.empty()) {
        std::fprintf(stderr, "game_pictures: %s: the file %s\n", path, problem.c_str());
        std::exit(1);
    }
    return f;
}

static ReplayGame &game_of(ReplayFile &f, const char *number)
{
    const long n = std::atol(number);
    if (n < 1 || (std::size_t)n > f.games.size()) {
        std::fprintf(stderr, "game_pictures: no game %s\n", number);
        std::exit(1);
    }
    return f.games[(std::size_t)n - 1];
}

static void start_headless(const char *data)
{
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0 || chdir(data) != 0) {
        std::fprintf(stderr, "game_pictures: cannot start the library headless in %s\n", data);
        std::exit(1);
    }
    set_color_depth(32);
    make_colours();
    back_buffer = create_bitmap(SCREEN_W_PX, SCREEN_H_PX);
    screen = create_bitmap(SCREEN_W_PX, SCREEN_H_PX);
    load_assets();
}

static std::string back_buffer_rgb()
{
    std::string rgb;
    rgb.reserve((std::size_t)SCREEN_W_PX * SCREEN_H_PX * 3);
    for (int y = 0; y < SCREEN_H_PX; ++y)
        for (int x = 0; x < SCREEN_W_PX; ++x) {
            const int c = getpixel(back_buffer, x, y);
            rgb += (char)getr32(c);
            rgb += (char)getg32(c);
            rgb += (char)getb32(c);
        }
    return rgb;
}

static int draw_moments(const char *data, const char *replay, const char *number, const std::string &out)
{
    ReplayFile f = read_replay(replay);
    const ReplayGame &game = game_of(f, number);
    start_headless(data);
    const std::vector<Moment> moments = find_moments(game);
    run_recorded_ticks(game, game.keys.size(), [&](std::size_t t) {
        for (const Moment &m : moments)
            if (m.tick == t && t > 0) {
                PlayScreen::draw();
                write_bytes(out + "/tick-" + std::to_string(t) + ".rgb", back_buffer_rgb());
                break;
            }
    });
    for (const Moment &m : moments)
        if (m.tick > 0)
            std::printf("%s\t%zu\n", m.name, m.tick);
    return 0;
}

static int flip_key(const char *replay, const char *number, const char *tick, const char *bit, const char *out)
{
    ReplayFile f = read_replay(replay);
    ReplayGame &game = game_of(f, number);
    const long t = std::atol(tick), b = std::atol(bit);
    if (t < 1 || (std::size_t)t > game.keys.size() || b < 0 || b >= REPLAY_KEY_COUNT) {
        std::fprintf(stderr, "game_pictures: no tick %s or key bit %s\n", tick, bit);
        return 1;
    }
    game.keys[(std::size_t)t - 1] ^= (std::uint16_t)(1u << b);
    write_bytes(out, encode_replay(f));
    const GameCheck c = check_game(game);
    if (c.ok)
        std::printf("ok\n");
    else if (c.first_bad_tick >= 0)
        std::printf("%lld\n", (long long)c.first_bad_tick);
    else
        std::printf("end\n");
    return 0;
}

int main(int argc, char **argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--crowded" && argc == 3) {
        ReplayFile f;
        f.games.push_back(crowded_game());
        write_bytes(argv[2], encode_replay(f));
        return 0;
    }
    if (mode == "--flip" && argc == 7)
        return flip_key(argv[2], argv[3], argv[4], argv[5], argv[6]);
    if (argc == 5 && mode.rfind("--", 0) != 0)
        return draw_moments(argv[1], argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: game_pictures DATA REPLAY GAME OUT\n"
                         "       game_pictures --crowded OUT.vrp\n"
                         "       game_pictures --flip REPLAY GAME TICK BIT OUT.vrp\n");
    return 2;
}
END_OF_MAIN()
