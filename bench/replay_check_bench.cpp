// SPDX-License-Identifier: MIT
// The replay checker's speed: one whole 3,600-tick fixture game checked, in
// ticks per second, next to the same ticks played without the checking, the
// measured play tick of tick_draw_bench, and the checker's parts (the state
// digest, reading the file), and the check as --check-replay makes it, in
// the file's own bytes. Headless, with no library set up, as
// `--check-replay` runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_frame.h"
#include "replay/replay_check.h"
#include "replay/replay_file.h"
#include "rules/game_random.h"
#include "rules/replay_keys.h"
#include "rules/state_digest.h"

static std::string fixture_bytes;
static ReplayGame fixture_game;  // the first game of every_key.vrp: 3,600 ticks, time up
static GameInFile fixture_in_file;  // the same game where it lies in fixture_bytes

static void count_ticks(benchmark::State &state, std::size_t ticks_per_iteration)
{
    state.SetItemsProcessed((std::int64_t)(state.iterations() * (std::int64_t)ticks_per_iteration));
}

static void BM_CheckGame(benchmark::State &state)
{
    for (auto _ : state) {
        const GameCheck c = check_game(fixture_game);
        if (!c.ok) {
            state.SkipWithError(("the fixture does not check out: " + c.why).c_str());
            return;
        }
        benchmark::DoNotOptimize(c.score);
    }
    count_ticks(state, fixture_game.keys.size());
}
BENCHMARK(BM_CheckGame)->Unit(benchmark::kMillisecond);

// The same check with the masks taken from the file's run entries as
// --check-replay does, nothing copied.
static void BM_CheckGameInPlace(benchmark::State &state)
{
    for (auto _ : state) {
        const GameCheck c = check_game(fixture_in_file);
        if (!c.ok) {
            state.SkipWithError(("the fixture does not check out in place: " + c.why).c_str());
            return;
        }
        benchmark::DoNotOptimize(c.score);
    }
    count_ticks(state, fixture_in_file.ticks);
}
BENCHMARK(BM_CheckGameInPlace)->Unit(benchmark::kMillisecond);

// The same game's ticks with its keys, without digests or comparisons.
static void BM_PlayGameTicks(benchmark::State &state)
{
    for (auto _ : state) {
        PlayScreen::enter();
        game_srand(fixture_game.seed);
        for (std::uint16_t mask : fixture_game.keys) {
            feed_key_mask(mask);
            PlayScreen::update();
        }
        benchmark::DoNotOptimize(score);
    }
    feed_key_mask(0);
    count_ticks(state, fixture_game.keys.size());
}
BENCHMARK(BM_PlayGameTicks)->Unit(benchmark::kMillisecond);

// As tick_draw_bench times it: 15 pickups live, no keys.
static void BM_PlayTick(benchmark::State &state)
{
    feed_key_mask(0);
    set_up_measured_play();
    int ticks = 0;
    for (auto _ : state) {
        PlayScreen::update();
        benchmark::ClobberMemory();
        if (++ticks == TICKS_AT_CAPACITY) {
            state.PauseTiming();
            set_up_measured_play();
            ticks = 0;
            state.ResumeTiming();
        }
    }
    count_ticks(state, 1);
}
BENCHMARK(BM_PlayTick);

static void BM_StateDigest(benchmark::State &state)
{
    set_up_measured_play();
    for (auto _ : state)
        benchmark::DoNotOptimize(play_state_digest());
}
BENCHMARK(BM_StateDigest);

static void BM_DecodeFixture(benchmark::State &state)
{
    for (auto _ : state) {
        ReplayFile f;
        const std::string problem =
            decode_replay((const std::uint8_t *)fixture_bytes.data(), fixture_bytes.size(), f);
        benchmark::DoNotOptimize(problem.size());
    }
    state.SetBytesProcessed((std::int64_t)(state.iterations() * (std::int64_t)fixture_bytes.size()));
}
BENCHMARK(BM_DecodeFixture);

static void BM_ValidateFixture(benchmark::State &state)
{
    for (auto _ : state) {
        ReplayContents c;
        const std::string problem =
            validate_replay((const std::uint8_t *)fixture_bytes.data(), fixture_bytes.size(), c);
        benchmark::DoNotOptimize(problem.size());
    }
    state.SetBytesProcessed((std::int64_t)(state.iterations() * (std::int64_t)fixture_bytes.size()));
}
BENCHMARK(BM_ValidateFixture);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const std::string path = std::string(VORLEN_REPLAY_FIXTURES) + "/every_key.vrp";
    std::ifstream in(path, std::ios::binary);
    fixture_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ReplayFile f;
    const std::string problem =
        decode_replay((const std::uint8_t *)fixture_bytes.data(), fixture_bytes.size(), f);
    if (!problem.empty() || f.games.empty()) {
        std::fprintf(stderr, "cannot read %s: the file %s\n", path.c_str(), problem.c_str());
        return 1;
    }
    fixture_game = f.games[0];
    ReplayContents contents;
    validate_replay((const std::uint8_t *)fixture_bytes.data(), fixture_bytes.size(), contents);
    GameCursor cursor = first_game(contents);
    fixture_in_file = next_game(cursor);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
