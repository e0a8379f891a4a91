// SPDX-License-Identifier: MIT
// What offering a finished game to the best scores costs: the locked
// rewrite of scores.vrp (lock, re-read, validate, merge into its table,
// write beside, fsync, rename, directory fsync) onto a file of 0, 10 or 100
// one-minute games (the random games' table full, and for 100 nine daily
// tables full besides). The game offered scores best, so it always enters
// and pushes out the eleventh. The file is put back before each offer,
// outside the timing, in a scratch directory under /tmp.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "rules/daily_challenge.h"
#include "scores/scores_file.h"
#include "support/scratch_files.h"

// A minute of play with a key change every tick, the largest a game makes.
static ReplayGame minute_game(GameMode mode, std::uint32_t day, std::int32_t score, std::int64_t started)
{
    ReplayGame g;
    g.seed = (std::uint32_t)started;
    for (std::uint32_t t = 0; t < 3600; ++t)
        g.keys.push_back((std::uint16_t)((t + g.seed) % 7));
    g.end_tick = 3600;
    g.checkpoints.assign(checkpoint_count_for(g.keys.size()), g.seed);
    g.score = score;
    g.has_metadata = true;
    g.metadata.mode = mode;
    g.metadata.day = day;
    g.metadata.started = started;
    g.metadata.name = "a player's name";
    return g;
}

static void BM_OfferOneGame(benchmark::State &state)
{
    ScratchDir dir;
    const std::string path = dir / "scores.vrp";
    ReplayFile held;
    for (int i = 0; i < state.range(0); ++i) {
        const int table = i / 10;
        held.games.push_back(minute_game(table == 0 ? GameMode::RANDOM : GameMode::DAILY,
                                         table == 0 ? 0 : 20260100 + (std::uint32_t)table, 50 - i % 10,
                                         1000 + i));
    }
    const std::string before = held.games.empty() ? std::string() : encode_replay(held);
    const std::vector<OfferedGame> offered = {offered_game(minute_game(GameMode::RANDOM, 0, 99, 5000))};
    for (auto _ : state) {
        state.PauseTiming();
        if (held.games.empty())
            std::remove(path.c_str());
        else
            put_file(path, before);
        state.ResumeTiming();
        const OfferResult result = offer_games_to(path, offered, utc_today());
        if (!result.written || result.ranks.at(0) != 1) {
            state.SkipWithError(("not kept: " + result.problem).c_str());
            return;
        }
    }
}
BENCHMARK(BM_OfferOneGame)->Arg(0)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
