// SPDX-License-Identifier: MIT
// Makes the replay fixtures of tests/replay/fixtures from fixed seeds and
// scripted keys, running the game's own rules; the same bytes on every run.
//
//   make_replays OUT_DIR            the fixtures and expected.txt
//   make_replays --small OUT_DIR    small valid files, seeds for the fuzzer
//   make_replays --corpus OUT_DIR   the exactness corpus and its expected.txt
//   make_replays --again IN OUT     every game of replay IN recorded again from
//                                   its seed and keys, written to OUT in IN's
//                                   version: the same bytes on every machine
//   make_replays --check-replay FILE  every game of FILE checked, printed as
//                                   vorlen --check-replay prints it
//
// It needs the rules alone (vorlen_rules), so it builds wherever they do: on
// another C library, and in WebAssembly.
//
// The keys come from a simple bot that steers both bodies toward the nearest
// pickup, with scripted stretches on top. It reads the state after the
// previous tick, as a player reads the screen.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rules/float_precision.h"
#include "rules/game_check.h"
#include "rules/game_random.h"
#include "rules/play_state.h"
#include "rules/replay_format.h"
#include "rules/replay_keys.h"
#include "rules/tethered_pair.h"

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
    game_srand(seed);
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

// A game cut short by the end of the run after `ticks` ticks of the script.
static ReplayGame interrupted(std::uint32_t seed, std::size_t ticks, const Script &script = bot_alone)
{
    const ReplayGame g = record_game(seed, play_keys(seed, ticks, script));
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

// The version files were written in before games carried metadata: the
// fixtures, small files and corpus made then keep their bytes.
constexpr std::uint16_t VERSION_BEFORE_METADATA = 2;

// A game as the recorder keeps it from version 3 on.
static ReplayGame with_metadata(ReplayGame g, std::int64_t started, GameMode mode, std::uint32_t day,
                                const char *name)
{
    g.has_metadata = true;
    g.metadata.started = started;
    g.metadata.rules = RULES_VERSION;
    g.metadata.mode = mode;
    g.metadata.day = day;
    g.metadata.name = name;
    return g;
}

// A file of version 1 to which the recorder added a game: the old game with
// no metadata, as its bytes were, then the new one with its own.
static ReplayFile old_game_then_new()
{
    ReplayFile f;
    f.games.push_back(left_with_esc());
    f.games.push_back(with_metadata(interrupted(777, 200), 1765843380, GameMode::RANDOM, 0, "second run"));
    return f;
}

static void write_text_or_die(const std::string &path, const std::string &text);

static void write_or_die(const std::string &path, const ReplayFile &f,
                         std::uint16_t version = VERSION_BEFORE_METADATA)
{
    write_text_or_die(path, encode_replay(f, version));
}

// What --check-replay prints for a file of these games.
static std::string expected_lines(const ReplayFile &file)
{
    std::string lines;
    for (std::size_t i = 0; i < file.games.size(); ++i) {
        const ReplayGame &g = file.games[i];
        lines += "game " + std::to_string(i + 1) + ": score " + std::to_string(g.score) + " ok" +
                 (g.ending == GameEnding::INTERRUPTED ? " (interrupted)" : "") + "\n";
    }
    return lines;
}

// Whole or not at all: written beside, then renamed over PATH.
static void write_text_or_die(const std::string &path, const std::string &text)
{
    const std::string beside = path + ".new";
    FILE *f = std::fopen(beside.c_str(), "wb");
    const bool written = f && std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (f && std::fclose(f) != 0)
        f = nullptr;
    if (!f || !written || std::rename(beside.c_str(), path.c_str()) != 0) {
        std::remove(beside.c_str());
        std::fprintf(stderr, "make_replays: cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// The bytes of a file, read in binary mode; false when it cannot be read.
static bool read_bytes(const char *path, std::vector<std::uint8_t> &bytes)
{
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return false;
    bytes.clear();
    std::uint8_t buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
        if (bytes.size() + got > MAX_REPLAY_FILE_BYTES) {
            std::fclose(f);
            return false;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

static void make_fixtures(const std::string &dir)
{
    // The first three were made before interrupted games were kept, and are
    // kept in that version, so that its files are seen to read as they did.
    std::vector<Fixture> fixtures;
    fixtures.push_back({"last_frame_catch.vrp", {{last_frame_catch()}}, 1});
    fixtures.push_back({"left_with_esc.vrp", {{left_with_esc()}}, 1});
    fixtures.push_back({"every_key.vrp", every_key(), 1});
    fixtures.push_back({"interrupted.vrp", left_then_interrupted(), VERSION_BEFORE_METADATA});
    // Games with who played them, when and how.
    fixtures.push_back({"named_random.vrp",
                        {{with_metadata(left_with_esc(), 1765843200, GameMode::RANDOM, 0, "Zo\xc3\xab Ng")}},
                        REPLAY_VERSION});
    fixtures.push_back(
        {"daily.vrp",
         {{with_metadata(last_frame_catch(), 1765843260, GameMode::DAILY, 20261215, "daily player")}},
         REPLAY_VERSION});
    fixtures.push_back({"chosen_seed.vrp",
                        {{with_metadata(interrupted(4242, 300), 1765843320, GameMode::CHOSEN_SEED, 0, "")}},
                        REPLAY_VERSION});
    fixtures.push_back({"old_then_new.vrp", old_game_then_new(), REPLAY_VERSION});

    std::string expected =
        "# What `vorlen --check-replay FILE` prints on stdout for each fixture (exit\n"
        "# status 0). Written by tools/make_replays with the fixtures.\n";
    for (const Fixture &fx : fixtures) {
        write_or_die(dir + "/" + fx.name, fx.file, fx.version);
        expected += std::string("== ") + fx.name + "\n" + expected_lines(fx.file);
    }
    write_text_or_die(dir + "/expected.txt", expected);
}

// Small valid files of every shape: no game, the shortest game, an idle
// time-up game, two short games left with ESC, an interrupted game, and
// games with metadata of each mode.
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
    ReplayFile modes;
    modes.games.push_back(with_metadata(recorded(6, {0, K_ESC}), 0, GameMode::RANDOM, 0, "a"));
    modes.games.push_back(with_metadata(recorded(7, {0, 0, K_ESC}), 1, GameMode::DAILY, 20240229, ""));
    modes.games.push_back(with_metadata(recorded(8, {K_ESC, 0, K_ESC}), -1, GameMode::CHOSEN_SEED, 0,
                                        "\xe5\x90\x8d\xe5\x89\x8d"));
    write_or_die(dir + "/modes.vrp", modes, REPLAY_VERSION);
    ReplayFile mixed;
    mixed.games.push_back(recorded(9, {0, K_ESC}));
    mixed.games.push_back(modes.games[0]);
    write_or_die(dir + "/old_and_new.vrp", mixed, REPLAY_VERSION);
}

// ---- the exactness corpus ---------------------------------------------------
// Games of many kinds of play, each made from a seeded generator of its own,
// so that every machine the game is built for can be seen to play them all
// alike. Most run their full time; some are left with ESC or cut short.

// xorshift32: the same numbers everywhere, unlike the C library's rand(),
// which the game itself draws from.
struct Noise {
    std::uint32_t state;
    std::uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    // 0 .. n-1
    std::uint32_t below(std::uint32_t n) { return next() % n; }
};

// Any of the eight thrust keys, each with one chance in `one_in`.
static std::uint16_t random_thrust(Noise &noise, std::uint32_t one_in)
{
    std::uint16_t m = 0;
    for (std::uint16_t bit : THRUST_BITS)
        if (noise.below(one_in) == 0)
            m = (std::uint16_t)(m | bit);
    return m;
}

// A mask held for a random stretch, then another.
static Script held_keys(Noise noise, std::uint32_t longest)
{
    auto until = std::make_shared<std::size_t>(0);
    auto held = std::make_shared<std::uint16_t>(0);
    return [noise, longest, until, held](std::size_t t, std::uint16_t) mutable -> std::uint16_t {
        if (t >= *until) {
            *held = random_thrust(noise, 3);
            *until = t + 1 + noise.below(longest);
        }
        return *held;
    };
}

// The bot, with keys flipped at random and now and then let go.
static Script noisy_bot(Noise noise)
{
    return [noise](std::size_t, std::uint16_t bot) mutable -> std::uint16_t {
        if (noise.below(10) == 0)
            return 0;
        return (std::uint16_t)(bot ^ random_thrust(noise, 12));
    };
}

// Keys changed every tick or every few ticks: the fastest a player can mash.
static Script mashing(Noise noise)
{
    const std::uint32_t every = 1 + noise.below(3);
    auto held = std::make_shared<std::uint16_t>(0);
    return [noise, every, held](std::size_t t, std::uint16_t) mutable -> std::uint16_t {
        if (t % every == 0)
            *held = random_thrust(noise, 2);
        return *held;
    };
}

// Long rests broken by short bursts of held keys.
static Script bursts(Noise noise)
{
    auto until = std::make_shared<std::size_t>(0);
    auto held = std::make_shared<std::uint16_t>(0);
    return [noise, until, held](std::size_t t, std::uint16_t) mutable -> std::uint16_t {
        if (t >= *until) {
            const bool rest = *held != 0;
            *held = rest ? 0 : random_thrust(noise, 2);
            *until = t + (rest ? 60 + noise.below(240) : 5 + noise.below(25));
        }
        return *held;
    };
}

// One body steered by the bot, the other by held random keys.
static Script one_body_each(Noise noise)
{
    constexpr std::uint16_t BODY1 = K_W | K_S | K_A | K_D;
    const Script held = held_keys(noise, 60);
    const bool bot_body1 = noise.below(2) == 0;
    return [held, bot_body1](std::size_t t, std::uint16_t bot) -> std::uint16_t {
        const std::uint16_t random = held(t, bot);
        return bot_body1 ? (std::uint16_t)((bot & BODY1) | (random & ~BODY1))
                         : (std::uint16_t)((random & BODY1) | (bot & ~BODY1));
    };
}

// Opposite keys pressed together and the pair swung hard from side to side.
static Script swings(Noise noise)
{
    const std::uint32_t period = 20 + noise.below(100);
    return [noise, period](std::size_t t, std::uint16_t) mutable -> std::uint16_t {
        const bool first_half = (t / period) % 2 == 0;
        std::uint16_t m = first_half ? (std::uint16_t)(K_A | K_LEFT) : (std::uint16_t)(K_D | K_RIGHT);
        if (noise.below(8) == 0)
            m = (std::uint16_t)(m | K_W | K_S | K_UP | K_DOWN);
        return m;
    };
}

struct CorpusFile {
    const char *name;
    Script (*script)(Noise noise);
};

const CorpusFile CORPUS_FILES[] = {
    {"held_keys.vrp", [](Noise n) { return held_keys(n, 90); }},
    {"long_holds.vrp", [](Noise n) { return held_keys(n, 600); }},
    {"noisy_bot.vrp", noisy_bot},
    {"mashing.vrp", mashing},
    {"bursts.vrp", bursts},
    {"one_body_each.vrp", one_body_each},
    {"swings.vrp", swings},
    {"bot.vrp", [](Noise) { return Script(bot_alone); }},
    {"idle_then_held.vrp",
     [](Noise n) {
         const std::size_t idle = 200 + n.below(2000);
         const Script held = held_keys(n, 120);
         return Script([idle, held](std::size_t t, std::uint16_t bot) -> std::uint16_t {
             return t < idle ? 0 : held(t, bot);
         });
     }},
    {"mixed.vrp",
     [](Noise n) {
         const Script parts[3] = {held_keys(n, 40), noisy_bot(n), mashing(n)};
         return Script([parts](std::size_t t, std::uint16_t bot) -> std::uint16_t {
             return parts[(t / 400) % 3](t, bot);
         });
     }},
};
constexpr std::size_t CORPUS_GAMES_PER_FILE = 10;

// Game `index` of a corpus file: its seed, its keys and how it ends, all
// from `noise`. Seven in ten run their time (with 0 to 3 ticks of the last
// frame after it), two are left with ESC, one is cut short.
static ReplayGame corpus_game(const CorpusFile &file, Noise noise)
{
    const std::uint32_t seed = noise.next();
    const Script script = file.script(Noise{noise.next() | 1u});
    const std::uint32_t kind = noise.below(10);
    const std::size_t pending = noise.below(4);
    if (kind < 7)
        return recorded(seed, play_keys(seed, GAME_TICKS + pending, script));
    if (kind < 9) {
        const std::size_t esc_at = 10 + noise.below(GAME_TICKS - 20);
        const Script leave = [script, esc_at](std::size_t t, std::uint16_t bot) -> std::uint16_t {
            return t >= esc_at ? (std::uint16_t)(script(t, bot) | K_ESC) : script(t, bot);
        };
        return recorded(seed, play_keys(seed, esc_at + 1 + pending, leave));
    }
    return interrupted(seed, 1 + noise.below(GAME_TICKS - 1), script);
}

static void make_corpus(const std::string &dir)
{
    std::string expected = "# What `vorlen --check-replay FILE` prints on stdout for each file of the\n"
                           "# corpus (exit status 0). Written by tools/make_replays --corpus.\n";
    std::uint32_t file_number = 0;
    for (const CorpusFile &cf : CORPUS_FILES) {
        ++file_number;
        Noise noise{0x9E3779B9u * file_number};
        ReplayFile f;
        for (std::size_t i = 0; i < CORPUS_GAMES_PER_FILE; ++i)
            f.games.push_back(corpus_game(cf, Noise{noise.next() | 1u}));
        write_or_die(dir + "/" + cf.name, f);
        expected += std::string("== ") + cf.name + "\n" + expected_lines(f);
    }
    write_text_or_die(dir + "/expected.txt", expected);
}

static int record_again(const char *in, const char *out)
{
    std::vector<std::uint8_t> bytes;
    ReplayContents contents;
    ReplayFile file;
    if (!read_bytes(in, bytes)) {
        std::fprintf(stderr, "make_replays: cannot read %s\n", in);
        return 1;
    }
    std::string problem = validate_replay(bytes.data(), bytes.size(), contents);
    if (problem.empty())
        problem = decode_replay(bytes.data(), bytes.size(), file);
    if (!problem.empty()) {
        std::fprintf(stderr, "make_replays: cannot read %s: the file %s\n", in, problem.c_str());
        return 1;
    }
    for (ReplayGame &g : file.games) {
        const ReplayGame before = g;
        g = record_game(g.seed, g.keys);
        g.has_metadata = before.has_metadata;
        g.metadata = before.metadata;
    }
    write_or_die(out, file, contents.version);
    return 0;
}

// Every game of the file checked as the game's --check-replay checks it,
// with its lines and status: the checker on a machine the game itself is
// not built for.
static int check_file(const char *path)
{
    std::vector<std::uint8_t> bytes;
    if (!read_bytes(path, bytes)) {
        std::fprintf(stderr, "vorlen: cannot read replay %s: the file cannot be read\n", path);
        return 1;
    }
    return check_replay_bytes(path, bytes.data(), bytes.size(), stdout, stderr);
}

int main(int argc, char **argv)
{
    use_double_precision();
    if (argc == 3 && std::strcmp(argv[1], "--check-replay") == 0)
        return check_file(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--again") == 0)
        return record_again(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "--corpus") == 0) {
        make_corpus(argv[2]);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--small") != 0) {
        make_fixtures(argv[1]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--small") == 0) {
        make_small(argv[2]);
        return 0;
    }
    std::fprintf(stderr, "usage: make_replays [--small | --corpus] OUT_DIR | make_replays --again IN OUT\n"
                         "       make_replays --check-replay FILE\n");
    return 2;
}
