// SPDX-License-Identifier: MIT
// What a ghost costs: the play view's frame with no ghost, with the ghost
// drawn half-transparent and with it drawn as a dimmed copy, in the 32-bit
// mode the game runs in; and its path worked out from a whole 3,600-tick
// fixture game, alone and with the file read and the game chosen, as the
// start does it once.
#include <benchmark/benchmark.h>

#include <string>

#include "bench_frame.h"
#include "ghost/ghost_path.h"
#include "ghost/ghost_view.h"
#include "replay/replay_file.h"
#include "support/headless.h"

static const std::string FIXTURE = std::string(VORLEN_REPLAY_FIXTURES) + "/every_key.vrp";
static ReplayGame fixture_game;  // game 1: 3,600 ticks
static GhostPath fixture_path;

// Argument: 0 no ghost, 1 blended, 2 dimmed. The ghost is where game 1 was
// after its tick 1800, clear of the hanging live pair.
static void BM_PlayDrawWithGhost(benchmark::State &state)
{
    release_all_input();
    set_up_measured_play();
    time_left = GAME_TICKS - 1800;
    if (state.range(0) == 0)
        hide_ghost();
    else
        show_ghost(fixture_path, state.range(0) == 1 ? GhostLook::BLENDED : GhostLook::DIMMED);
    for (auto _ : state)
        PlayScreen::draw();
    hide_ghost();
}
BENCHMARK(BM_PlayDrawWithGhost)->Arg(0)->Arg(1)->Arg(2);

static void BM_GhostPath(benchmark::State &state)
{
    GhostPath path;
    for (auto _ : state) {
        compute_ghost_path(fixture_game, path);
        benchmark::DoNotOptimize(path.ticks.data());
    }
    state.SetItemsProcessed((std::int64_t)(state.iterations() * (std::int64_t)fixture_game.keys.size()));
}
BENCHMARK(BM_GhostPath)->Unit(benchmark::kMillisecond);

// The best of the file's two games chosen, read and run.
static void BM_LoadGhost(benchmark::State &state)
{
    GhostPath path;
    for (auto _ : state) {
        const std::string problem = load_ghost(parse_ghost_choice(FIXTURE), path);
        benchmark::DoNotOptimize(problem.size());
    }
}
BENCHMARK(BM_LoadGhost)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    start_headless_allegro();
    ReplayFile f;
    if (!read_replay_file(FIXTURE.c_str(), f).empty() || f.games.empty())
        return 1;
    fixture_game = f.games[0];
    compute_ghost_path(fixture_game, fixture_path);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
