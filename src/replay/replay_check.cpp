// SPDX-License-Identifier: MIT
#include "replay/replay_check.h"

#include <cinttypes>
#include <cstdlib>

#include "core/flags.h"
#include "play/play_state.h"
#include "replay/replay_keys.h"
#include "replay/state_digest.h"

// The game as it starts in the frame loop: enter, then the recorded seed in
// place of the clock's.
static void start_game(std::uint32_t seed)
{
    PlayScreen::enter();
    std::srand(seed);
}

static GameEnding ending_now()
{
    return screen_done ? GameEnding::TIME_UP : GameEnding::LEFT_WITH_ESC;
}

static const char *ending_name(GameEnding e)
{
    return e == GameEnding::TIME_UP ? "time up" : "left with ESC";
}

ReplayGame record_game(std::uint32_t seed, const std::vector<std::uint16_t> &keys)
{
    ReplayGame g;
    g.seed = seed;
    g.keys = keys;
    g.checkpoints.reserve(checkpoint_count_for(keys.size()));
    start_game(seed);
    for (std::size_t t = 1; t <= keys.size(); ++t) {
        feed_key_mask(keys[t - 1]);
        PlayScreen::update();
        if (g.end_tick == 0 && PlayScreen::is_finished())
            g.end_tick = (std::uint32_t)t;
        if (t % (std::size_t)CHECKPOINT_TICKS == 0)
            g.checkpoints.push_back(play_state_digest());
    }
    g.ending = ending_now();
    g.score = score;
    g.digest = play_state_digest();
    feed_key_mask(0);
    return g;
}

namespace {
// The first difference found, by tick; later ones are not reported.
struct FirstDifference {
    std::int64_t tick = -1;
    std::string why;
    bool found = false;
};
}

static void note(FirstDifference &d, std::int64_t tick, const std::string &why)
{
    if (d.found)
        return;
    d.found = true;
    d.tick = tick;
    d.why = why;
}

static std::string hex(std::uint64_t v)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016" PRIx64, v);
    return text;
}

GameCheck check_game(const ReplayGame &game)
{
    FirstDifference d;
    const std::size_t ticks = game.keys.size();
    const std::int64_t end_tick = (std::int64_t)game.end_tick;
    start_game(game.seed);
    for (std::size_t t = 1; t <= ticks; ++t) {
        feed_key_mask(game.keys[t - 1]);
        PlayScreen::update();
        const std::int64_t tick = (std::int64_t)t;
        if (!d.found) {
            const bool finished = PlayScreen::is_finished();
            if (finished && tick < end_tick)
                note(d, tick, "the game ended at tick " + std::to_string(tick) + ", the record at tick " +
                                  std::to_string(end_tick));
            else if (!finished && tick == end_tick)
                note(d, tick, "the game had not ended at tick " + std::to_string(tick) +
                                  ", where the record ends it");
        }
        if (t % (std::size_t)CHECKPOINT_TICKS == 0) {
            const std::size_t i = t / (std::size_t)CHECKPOINT_TICKS - 1;
            const std::uint64_t digest = play_state_digest();
            if (i < game.checkpoints.size() && digest != game.checkpoints[i])
                note(d, tick, "the state after tick " + std::to_string(tick) + " is " + hex(digest) +
                                  ", the record's " + hex(game.checkpoints[i]));
        }
    }
    const std::uint64_t digest = play_state_digest();
    const GameEnding ending = ending_now();
    if (!d.found && end_tick > (std::int64_t)ticks)
        note(d, -1, "the record ends the game at tick " + std::to_string(end_tick) + " of its " +
                        std::to_string(ticks));
    if (digest != game.digest)
        note(d, (std::int64_t)ticks, "the state after the last tick (" + std::to_string(ticks) + ") is " +
                                         hex(digest) + ", the record's " + hex(game.digest));
    if (score != game.score)
        note(d, -1, "the score is " + std::to_string(score) + ", the record's " + std::to_string(game.score));
    if (ending != game.ending)
        note(d, -1, std::string("the game ended by ") + ending_name(ending) + ", the record by " +
                        ending_name(game.ending));
    GameCheck result{!d.found, score, d.tick, d.why};
    feed_key_mask(0);
    return result;
}

int check_replay_to(const char *path, std::FILE *out, std::FILE *err)
{
    ReplayFile file;
    const std::string problem = read_replay_file(path, file);
    if (!problem.empty()) {
        std::fprintf(err, "vorlen: cannot read replay %s: the file %s\n", path, problem.c_str());
        return 1;
    }
    if (file.games.empty()) {
        std::fprintf(out, "%s holds no games\n", path);
        return 0;
    }
    bool all_ok = true;
    for (std::size_t i = 0; i < file.games.size(); ++i) {
        const GameCheck c = check_game(file.games[i]);
        std::fprintf(out, "game %zu: score %d ", i + 1, (int)c.score);
        if (c.ok)
            std::fprintf(out, "ok\n");
        else if (c.first_bad_tick >= 0)
            std::fprintf(out, "MISMATCH at tick %" PRId64 "\n", c.first_bad_tick);
        else
            std::fprintf(out, "MISMATCH\n");
        if (!c.ok)
            std::fprintf(err, "vorlen: game %zu of %s: %s\n", i + 1, path, c.why.c_str());
        all_ok = all_ok && c.ok;
    }
    std::fflush(out);
    return all_ok ? 0 : 3;
}

int check_replay_main(const char *path)
{
    return check_replay_to(path, stdout, stderr);
}
