// SPDX-License-Identifier: MIT
// Makes the replay fixtures of tests/replay/fixtures from fixed seeds and
// scripted keys, running the game's own rules; the same bytes on every run.
//
//   make_replays OUT_DIR            the three fixtures and expected.txt
//   make_replays --small OUT_DIR    small valid files, seeds for the fuzzer
//
// The keys come from a simple bot that steers both bodies toward the nearest
// pickup, with scripted stretches on top. It reads the state after the
// previous tick, as a player reads the screen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "play/play_state.h"
#include "play/tethered_pair.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "replay/replay_keys.h"

namespace {
// Bits of the key mask, in REPLAY_KEYS order.
constexpr std::uint16_t K_ESC = 1u << 0, K_W = 1u << 1, K_S = 1u << 2, K_A = 1u << 3, K_D = 1u << 4,
                        K_UP = 1u << 5, K_DOWN = 1u << 6, K_LEFT = 1u << 7, K_RIGHT = 1u << 8;
constexpr std::uint16_t THRUST_BITS[8] = {K_W, K_S, K_A, K_D, K_UP, K_DOWN, K_LEFT, K_RIGHT};

struct Fixture {
    const char *name;
    ReplayFile file;
    std::uint16_t version;
};
}

// Presses toward (tx, ty) from (x, y), with a dead zone.
static std::uint16_t steer(float x, float y, float tx, float ty, std::uint16_t left, std::uint16_t right,
                           std::uint16_t up, std::uint16_t down)
{
    const double dead = 6.0;
    std::uint16_t m = 0;
    const double dx = (double)tx - (double)x;
    const double dy = (double)ty - (double)y;
    if (dx < -dead)
        m |= left;
    else if (dx > dead)
        m |= right;
    if (dy < -dead)
        m |= up;
    else if (dy > dead)
        m |= down;
    return m;
}

static std::uint16_t bot_keys()
{
    const float bx = pair.pos[2];
    const float by = pair.pos[3];
    int best = -1;
    double best_d = 1e30;
    for (int i = 0; i < pickup_count; ++i) {
        const double d = (double)point_distance(pickups[i].x, pickups[i].y, bx, by);
        if (pickups[i].y > 0.0f && d < best_d) {
            best_d = d;
            best = i;
        }
    }
    if (best < 0)
        return 0;
    // Aim a little below the pickup: it falls toward the body.
    const float tx = pickups[best].x;
    const float ty = (float)((double)pickups[best].y + 10.0);
    return (std::uint16_t)(steer(bx, by, tx, ty, K_LEFT, K_RIGHT, K_UP, K_DOWN) |
                           steer(pair.pos[0], pair.pos[1], tx, ty, K_A, K_D, K_W, K_S));
}

// The keys pressed at a tick (0-based), given what the bot would press.
using Script = std::function<std::uint16_t(std::size_t tick, std::uint16_t bot)>;

static std::uint16_t bot_alone(std::size_t, std::uint16_t bot)
{
    return bot;
}

// The keys of a game of `ticks` ticks played by the script.
static std::vector<std::uint16_t> play_keys(std::uint32_t seed, std::size_t ticks, const Script &script)
{
    std::vector<std::uint16_t> keys;
    keys.reserve(ticks);
    PlayScreen::enter();
    std::srand(seed);
    for (std::size_t t = 0; t < ticks; ++t) {
        const std::uint16_t m = script(t, bot_keys());
        keys.push_back(m);
        feed_key_mask(m);
        PlayScreen::update();
    }
    feed_key_mask(0);
    return keys;
}

static ReplayGame recorded(std::uint32_t seed, const std::vector<std::uint16_t> &keys)
{
    ReplayGame g = record_game(seed, keys);
    if (g.end_tick == 0) {
        std::fprintf(stderr, "make_replays: the game of seed %u never ended\n", (unsigned)seed);
        std::exit(1);
    }
    return g;
}

static std::int32_t score_after(std::uint32_t seed, const std::vector<std::uint16_t> &keys, std::size_t ticks)
{
    return record_game(seed, std::vector<std::uint16_t>(keys.begin(), keys.begin() + (std::ptrdiff_t)ticks)).score;
}

// A time-up game whose last frame ran a few ticks past the end of time and
// caught a pickup in them: the first seed and the fewest extra ticks (up to
// 12) that do it.
static ReplayGame last_frame_catch()
{
    constexpr std::size_t MAX_EXTRA = 12;
    for (std::uint32_t seed = 1000; seed < 2000; ++seed) {
        const std::vector<std::uint16_t> keys = play_keys(seed, GAME_TICKS + MAX_EXTRA, bot_alone);
        const std::int32_t at_end = score_after(seed, keys, GAME_TICKS);
        for (std::size_t extra = 1; extra <= MAX_EXTRA; ++extra) {
            if (score_after(seed, keys, GAME_TICKS + extra) > at_end)
                return recorded(seed, std::vector<std::uint16_t>(keys.begin(), keys.begin() + (std::ptrdiff_t)(GAME_TICKS + extra)));
        }
    }
    std::fprintf(stderr, "make_replays: no seed catches a pickup after the end of time\n");
    std::exit(1);
}

// ESC held over the first 5 ticks (ignored: it was not seen up since the
// game began), then the bot, then ESC held from tick `esc_at` (0-based) on.
static Script leave_with_esc(std::size_t esc_at)
{
    return [esc_at](std::size_t t, std::uint16_t bot) -> std::uint16_t {
        if (t < 5)
            return K_ESC;
        return t >= esc_at ? (std::uint16_t)(bot | K_ESC) : bot;
    };
}

// Each thrust key alone for 40 ticks, then each opposite pair together for
// 30, then the bot.
static std::uint16_t every_key_script(std::size_t t, std::uint16_t bot)
{
    constexpr std::size_t ALONE = 8 * 40, PAIRED = 4 * 30;
    if (t < ALONE)
        return THRUST_BITS[t / 40];
    if (t < ALONE + PAIRED) {
        const std::size_t pair_index = (t - ALONE) / 30;
        return (std::uint16_t)(THRUST_BITS[2 * pair_index] | THRUST_BITS[2 * pair_index + 1]);
    }
    return bot;
}

static ReplayGame left_with_esc()
{
    constexpr std::size_t ESC_TICK = 1500;  // 1-based tick whose update ends the game
    constexpr std::size_t PENDING = 3;      // ticks the same frame still runs after it
    const std::uint32_t seed = 4242;
    return recorded(seed, play_keys(seed, ESC_TICK + PENDING, leave_with_esc(ESC_TICK - 1)));
}

static ReplayFile every_key()
{
    ReplayFile f;
    const std::uint32_t first = 777;
    f.games.push_back(recorded(first, play_keys(first, GAME_TICKS, every_key_script)));
    const std::uint32_t second = 31337;
    f.games.push_back(recorded(second, play_keys(second, GAME_TICKS + 2, bot_alone)));
    return f;
}

// A game cut short by the end of the run after `ticks` ticks of the bot.
static ReplayGame interrupted(std::uint32_t seed, std::size_t ticks)
{
    const ReplayGame g = record_game(seed, play_keys(seed, ticks, bot_alone));
    if (g.ending != GameEnding::INTERRUPTED) {
        std::fprintf(stderr, "make_replays: the game of seed %u ended before its last tick\n", (unsigned)seed);
        std::exit(1);
    }
    return g;
}

// A file of both kinds of game the run's end leaves: one left with ESC,
// then one the run's end cut short.
static ReplayFile left_then_interrupted()
{
    ReplayFile f;
    const std::uint32_t first = 5150;
    f.games.push_back(recorded(first, play_keys(first, 700 + 2, leave_with_esc(700 - 1))));
    f.games.push_back(interrupted(6160, 1234));
    return f;
}

static void write_or_die(const std::string &path, const ReplayFile &f, std::uint16_t version = REPLAY_VERSION)
{
    const std::string problem = write_replay_file(path.c_str(), f, version);
    if (!problem.empty()) {
        std::fprintf(stderr, "make_replays: cannot write %s: %s\n", path.c_str(), problem.c_str());
        std::exit(1);
    }
}

static void make_fixtures(const std::string &dir)
{
    // The first three were made before interrupted games were kept, and are
    // kept in that version, so that its files are seen to read as they did.
    std::vector<Fixture> fixtures;
    fixtures.push_back({"last_frame_catch.vrp", {{last_frame_catch()}}, 1});
    fixtures.push_back({"left_with_esc.vrp", {{left_with_esc()}}, 1});
    fixtures.push_back({"every_key.vrp", every_key(), 1});
    fixtures.push_back({"interrupted.vrp", left_then_interrupted(), REPLAY_VERSION});

    std::string expected =
        "# What `vorlen --check-replay FILE` prints on stdout for each fixture (exit\n"
        "# status 0). Written by tools/make_replays with the fixtures.\n";
    for (const Fixture &fx : fixtures) {
        write_or_die(dir + "/" + fx.name, fx.file, fx.version);
        expected += std::string("== ") + fx.name + "\n";
        for (std::size_t i = 0; i < fx.file.games.size(); ++i) {
            const ReplayGame &g = fx.file.games[i];
            expected += "game " + std::to_string(i + 1) + ": score " + std::to_string(g.score) + " ok" +
                        (g.ending == GameEnding::INTERRUPTED ? " (interrupted)" : "") + "\n";
        }
    }
    const std::string path = dir + "/expected.txt";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(expected.data(), 1, expected.size(), f) != expected.size() || std::fclose(f) != 0) {
        std::fprintf(stderr, "make_replays: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Small valid files of every shape: no game, the shortest game, an idle
// time-up game, two short games left with ESC, and an interrupted game.
static void make_small(const std::string &dir)
{
    write_or_die(dir + "/interrupted.vrp", ReplayFile{{interrupted(5, 90)}});
    write_or_die(dir + "/no_games.vrp", ReplayFile{});
    write_or_die(dir + "/two_ticks.vrp", ReplayFile{{recorded(1, {0, K_ESC})}});
    write_or_die(dir + "/idle.vrp", ReplayFile{{recorded(2, std::vector<std::uint16_t>(GAME_TICKS, 0))}});
    ReplayFile two;
    two.games.push_back(recorded(3, play_keys(3, 130, leave_with_esc(125))));
    two.games.push_back(recorded(4, play_keys(4, 61, leave_with_esc(60))));
    write_or_die(dir + "/two_short_games.vrp", two);
}

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--small") != 0) {
        make_fixtures(argv[1]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--small") == 0) {
        make_small(argv[2]);
        return 0;
    }
    std::fprintf(stderr, "usage: make_replays OUT_DIR | make_replays --small OUT_DIR\n");
    return 2;
}
