// SPDX-License-Identifier: MIT
// A replay many processes write: a writer killed at any moment of a write
// leaves the file a valid replay holding every game whose write was
// reported, and the next write clears what the killed one left behind.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/kept_file.h"
#include "replay/replay_file.h"
#include "support/scratch_files.h"

namespace {

// A game of many short runs of keys, so each write takes a while.
ReplayGame game_with_seed(std::uint32_t seed)
{
    ReplayGame g;
    g.seed = seed;
    g.ending = GameEnding::INTERRUPTED;
    for (std::uint32_t t = 0; t < 6000; ++t)
        g.keys.push_back((std::uint16_t)((t * 7 + seed) % 5));
    g.checkpoints.assign(checkpoint_count_for(g.keys.size()), seed);
    return g;
}

// The game added after the games the file holds, as the recorder adds its own.
KeepOutcome add_game(const std::string &path, const ReplayGame &game)
{
    return rewrite_kept_file(path, MAX_REPLAY_FILE_BYTES, "a replay",
                             [&](bool exists, const std::vector<std::uint8_t> &now, std::string &out) {
                                 ReplayFile f;
                                 if (exists && !now.empty()) {
                                     const std::string invalid = decode_replay(now.data(), now.size(), f);
                                     if (!invalid.empty())
                                         return "is no longer a replay (it " + invalid + ")";
                                 }
                                 f.games.push_back(game);
                                 out = encode_replay(f);
                                 return std::string();
                             });
}

std::set<std::uint32_t> seeds_in(const std::string &path, std::string &problem)
{
    ReplayFile f;
    problem = read_replay_file(path.c_str(), f);
    std::set<std::uint32_t> seeds;
    for (const ReplayGame &g : f.games)
        seeds.insert(g.seed);
    return seeds;
}

TEST(SharedReplay, WriterKilledAnywhereLosesNoReportedGameAndLeavesNothing)
{
    ScratchDir dir;
    ASSERT_TRUE(dir.ok());
    const std::string path = dir / "games.vrp";
    std::mt19937 random(12345);
    std::set<std::uint32_t> reported;
    constexpr int KILLS = 50;
    for (int round = 0; round < KILLS; ++round) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ends[0]);
            for (std::uint32_t i = 1;; ++i) {
                const std::uint32_t seed = (std::uint32_t)round * 1000 + i;
                if (add_game(path, game_with_seed(seed)).result != KeepResult::WRITTEN)
                    _exit(1);
                if (write(ends[1], &seed, sizeof seed) != (ssize_t)sizeof seed)
                    _exit(2);
            }
        }
        close(ends[1]);
        // Every other round lets a first write through before the kill can
        // come, so games are reported however loaded the machine is.
        if (round % 2 == 0) {
            std::uint32_t first = 0;
            ASSERT_EQ(read(ends[0], &first, sizeof first), (ssize_t)sizeof first) << "round " << round;
            reported.insert(first);
        }
        usleep((useconds_t)(random() % 40000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself: " << status;
        std::uint32_t seed;
        while (read(ends[0], &seed, sizeof seed) == (ssize_t)sizeof seed)
            reported.insert(seed);
        close(ends[0]);

        std::string problem;
        const std::set<std::uint32_t> kept = seeds_in(path, problem);
        if (reported.empty() && problem.rfind("cannot be opened", 0) == 0)
            continue;  // killed before its first write went through
        ASSERT_EQ(problem, "") << "round " << round;
        for (std::uint32_t s : reported)
            ASSERT_EQ(kept.count(s), 1u) << "game " << s << " was reported kept, round " << round;
    }
    EXPECT_GT(reported.size(), 0u);
    // The next write clears every new file a killed writer left.
    ASSERT_EQ(add_game(path, game_with_seed(999999)).result, KeepResult::WRITTEN);
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{".games.vrp.lock", "games.vrp"}));
}

} // namespace
