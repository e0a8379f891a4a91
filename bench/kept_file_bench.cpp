// SPDX-License-Identifier: MIT
// What keeping a game costs once it has ended: one append through the
// locked writer (lock, re-read, validate, write beside, fsync, rename,
// directory fsync) onto a replay already holding 1, 10 or 100 one-minute
// games, in a scratch directory under $TMPDIR (default /tmp). The file is
// put back to its size before each append, outside the timing.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/kept_file.h"
#include "replay/replay_file.h"
#include "support/scratch_files.h"

// A minute of play with a key change every tick, a replay's worst case.
static ReplayGame minute_game(std::uint32_t seed)
{
    ReplayGame g;
    g.seed = seed;
    g.ending = GameEnding::TIME_UP;
    for (std::uint32_t t = 0; t < 3600; ++t)
        g.keys.push_back((std::uint16_t)((t + seed) % 7));
    g.end_tick = 3600;
    g.checkpoints.assign(checkpoint_count_for(g.keys.size()), seed);
    return g;
}

static void BM_AppendOneGame(benchmark::State &state)
{
    ScratchDir dir;
    const std::string path = dir / "games.vrp";
    ReplayFile held;
    for (int i = 0; i < state.range(0); ++i)
        held.games.push_back(minute_game((std::uint32_t)i));
    const std::string before = encode_replay(held);
    std::string game_bytes;
    append_game_bytes(game_bytes, minute_game(99));
    for (auto _ : state) {
        state.PauseTiming();
        put_file(path, before);
        state.ResumeTiming();
        const KeepOutcome out = rewrite_kept_file(
            path, MAX_REPLAY_FILE_BYTES, "a replay", [&](bool, const std::vector<std::uint8_t> &now, std::string &o) {
                ReplayContents c;
                const std::string invalid = validate_replay(now.data(), now.size(), c);
                if (!invalid.empty())
                    return invalid;
                o = replay_header(REPLAY_VERSION,
                                  (std::uint32_t)(REPLAY_HEADER_BYTES + c.games_size + game_bytes.size() +
                                                  REPLAY_CHECKSUM_BYTES),
                                  c.game_count + 1);
                o.append((const char *)c.games, c.games_size);
                o += game_bytes;
                const std::uint32_t crc = crc32_ieee((const std::uint8_t *)o.data(), o.size());
                for (int shift = 0; shift < 32; shift += 8)
                    o.push_back((char)(unsigned char)(crc >> shift));
                return std::string();
            });
        if (out.result != KeepResult::WRITTEN) {
            state.SkipWithError(out.problem.c_str());
            return;
        }
    }
    state.SetBytesProcessed((std::int64_t)state.iterations() * (std::int64_t)(before.size() + game_bytes.size()));
}
BENCHMARK(BM_AppendOneGame)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
