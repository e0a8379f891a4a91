// SPDX-License-Identifier: MIT
#include "ghost/ghost_path.h"

#include <sys/stat.h>

#include <cstring>

#include "core/flags.h"
#include "replay/replay_check.h"
#include "rules/game_random.h"
#include "rules/replay_keys.h"
#include "rules/tethered_pair.h"

// Turns the ghost the player names into positions and scores, one per tick. parse_ghost_choice
// splits the file from the game number, load_ghost checks the file and picks the game, and
// compute_ghost_path replays its keys through the live game's own global play state, noting the
// pair and score as it goes. That state is copied first and put back last, so nothing else may use
// those globals meanwhile. ghost_at then only looks ticks up.
static bool names_a_file(const std::string &path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The empty text is refused too, so a name ending in ':' stays a file name; signs and spaces,
// which strtoul would take, never reach it.
static bool all_digits(const std::string &text)
{
    if (text.empty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

GhostChoice parse_ghost_choice(const std::string &text)
{
    GhostChoice choice;
    choice.file = text;
    const std::size_t colon = text.rfind(':');
    // stat follows links and accepts a directory, so a path that exists keeps its colon. Otherwise
    // "a:b:2" splits at the last one into file "a:b" and game 2.
    if (colon == std::string::npos || names_a_file(text))
        return choice;
    const std::string number = text.substr(colon + 1);
    if (!all_digits(number))
        return choice;
    choice.file = text.substr(0, colon);
    // More digits than any file holds games read as a game it does not hold.
    choice.game =
        number.size() > 9 ? (std::size_t)1000000000 : (std::size_t)std::strtoul(number.c_str(), nullptr, 10);
    // A typed 0 would read as no number given and pick the best game, so it becomes a value above
    // any count, which load_ghost refuses.
    if (choice.game == 0)
        choice.game = (std::size_t)-1;  // there is no game 0
    return choice;
}

static std::string games_held(std::size_t held)
{
    return held == 0 ? "it holds no games"
                     : "it holds " + std::to_string(held) + (held == 1 ? " game" : " games");
}

// The path is not touched until a game has been chosen, so a failure leaves an earlier path whole.
std::string load_ghost(const GhostChoice &choice, GhostPath &path)
{
    std::vector<std::uint8_t> bytes;
    std::string problem = load_replay_bytes(choice.file.c_str(), bytes);
    ReplayContents contents;
    if (problem.empty())
        problem = validate_replay(bytes.data(), bytes.size(), contents);
    if (!problem.empty())
        return "the file " + problem;
    const std::size_t held = contents.game_count;
    if (held == 0 && choice.time_up_only)
        return NO_GAME_WHOSE_TIME_RAN_OUT;
    if (held == 0 || choice.game > held)
        return choice.game == (std::size_t)-1 ? "there is no game 0; games count from 1" : games_held(held);
    // The game asked for, or the first of the best scores.
    GameCursor cursor = first_game(contents);
    GameInFile chosen;
    std::size_t number = 0;
    for (std::size_t n = 1; n <= held; ++n) {
        const GameInFile g = next_game(cursor);
        if (choice.time_up_only && g.ending != GameEnding::TIME_UP)
            continue;
        // With no number given, the first candidate is taken because number is still 0, and only a
        // strictly higher score replaces it: scores 40, 70, 70 choose game 2. A game asked for by
        // number but skipped above leaves number at 0.
        if (choice.game != 0 ? n == choice.game : number == 0 || g.score > chosen.score) {
            chosen = g;
            number = n;
        }
    }
    if (number == 0)
        return NO_GAME_WHOSE_TIME_RAN_OUT;
    ReplayGame game;
    copy_game(chosen, game);
    compute_ghost_path(game, path);
    path.game = number;
    return "";
}

namespace {
// Everything the play rules write, kept whole to be put back.
struct PlayStateCopy {
    std::int32_t time_left, score, pickup_count, pickup_capacity, capacity_ticks;
    char score_text[TEXT_SIZE], time_text[TEXT_SIZE];
    Pickup pickups[PICKUP_SLOTS];
    TetheredPair pair;
    bool quit_requested, screen_done, start_requested, esc_latch;
    std::uint32_t game_seed;
    RandomGenerator generator;
    char keys[REPLAY_KEY_COUNT];
};
}  // namespace

static PlayStateCopy copy_play_state()
{
    PlayStateCopy c;
    c.time_left = time_left;
    c.score = score;
    c.pickup_count = pickup_count;
    c.pickup_capacity = pickup_capacity;
    c.capacity_ticks = capacity_ticks;
    std::memcpy(c.score_text, score_text, sizeof c.score_text);
    std::memcpy(c.time_text, time_text, sizeof c.time_text);
    std::memcpy(c.pickups, pickups, sizeof c.pickups);
    c.pair = pair;
    c.quit_requested = quit_requested;
    c.screen_done = screen_done;
    c.start_requested = start_requested;
    c.esc_latch = esc_latch;
    c.game_seed = game_seed;
    c.generator = game_generator;
    for (int i = 0; i < REPLAY_KEY_COUNT; ++i)
        c.keys[i] = key[REPLAY_KEYS[i]];
    return c;
}

static void put_back(const PlayStateCopy &c)
{
    time_left = c.time_left;
    score = c.score;
    pickup_count = c.pickup_count;
    pickup_capacity = c.pickup_capacity;
    capacity_ticks = c.capacity_ticks;
    std::memcpy(score_text, c.score_text, sizeof c.score_text);
    std::memcpy(time_text, c.time_text, sizeof c.time_text);
    std::memcpy(pickups, c.pickups, sizeof c.pickups);
    pair = c.pair;
    quit_requested = c.quit_requested;
    screen_done = c.screen_done;
    start_requested = c.start_requested;
    esc_latch = c.esc_latch;
    game_seed = c.game_seed;
    game_generator = c.generator;
    for (int i = 0; i < REPLAY_KEY_COUNT; ++i)
        key[REPLAY_KEYS[i]] = c.keys[i];
}

static GhostTick tick_now()
{
    GhostTick t;
    std::memcpy(t.pos, pair.pos, sizeof t.pos);
    t.score = score;
    return t;
}

void compute_ghost_path(const ReplayGame &game, GhostPath &path)
{
    const PlayStateCopy before = copy_play_state();
    path.seed = game.seed;
    path.ticks.clear();
    const std::size_t ticks = game.keys.size() < MAX_GHOST_TICKS ? game.keys.size() : MAX_GHOST_TICKS;
    path.ticks.reserve(ticks);
    // Call 0 gives the start, before a tick has run, so the state after tick t lands at ticks[t -
    // 1].
    run_recorded_ticks(game, ticks, [&](std::size_t t) {
        if (t == 0)
            path.start = tick_now();
        else
            path.ticks.push_back(tick_now());
    });
    put_back(before);
}

const GhostTick &ghost_at(const GhostPath &path, std::int64_t tick)
{
    // A negative tick must stop here: cast to unsigned below, it would become huge and give the
    // last position instead of the start.
    if (tick <= 0 || path.ticks.empty())
        return path.start;
    // With 3 ticks held, tick 2 gives ticks[1] and tick 9 gives ticks[2], the last.
    const std::size_t t = (std::size_t)tick < path.ticks.size() ? (std::size_t)tick : path.ticks.size();
    return path.ticks[t - 1];
}
