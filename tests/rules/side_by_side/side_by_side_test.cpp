// SPDX-License-Identifier: MIT
// The rules built as vorlen_rules keep a game per thread: games checked
// eight at a time each get exactly the verdict they get alone. This
// program links the rules and nothing else of the game.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "rules/game_check.h"
#include "rules/replay_format.h"

namespace fs = std::filesystem;

namespace {
constexpr int THREADS = 8;

std::vector<std::uint8_t> file_bytes(const fs::path &path)
{
    std::vector<std::uint8_t> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return bytes;
    std::uint8_t buffer[65536];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + got);
    std::fclose(f);
    return bytes;
}

// Every recorded game of the fixtures and the corpus, and beside each one
// that ran long enough a copy with one key flipped, which must mismatch
// where it does alone.
std::vector<ReplayGame> table_of_games()
{
    std::vector<ReplayGame> games;
    for (const char *dir : {VORLEN_REPLAY_FIXTURES, VORLEN_REPLAY_CORPUS}) {
        for (const auto &entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() != ".vrp")
                continue;
            const std::vector<std::uint8_t> bytes = file_bytes(entry.path());
            ReplayFile file;
            EXPECT_EQ(decode_replay(bytes.data(), bytes.size(), file), "") << entry.path();
            for (const ReplayGame &g : file.games) {
                games.push_back(g);
                if (g.keys.size() > 700) {
                    ReplayGame flipped = g;
                    flipped.keys[600] ^= 1u << 3;  // A, body 1 pushed left
                    games.push_back(flipped);
                }
            }
        }
    }
    return games;
}

struct Verdict {
    GameCheck check;
    std::uint64_t recorded_digest;  // the game recorded again from its keys
};

Verdict verdict_of(const ReplayGame &game)
{
    return {check_game(game), record_game(game.seed, game.keys).digest};
}

void expect_same(const Verdict &alone, const Verdict &side_by_side, std::size_t i)
{
    EXPECT_EQ(side_by_side.check.ok, alone.check.ok) << "game " << i;
    EXPECT_EQ(side_by_side.check.score, alone.check.score) << "game " << i;
    EXPECT_EQ(side_by_side.check.first_bad_tick, alone.check.first_bad_tick) << "game " << i;
    EXPECT_EQ(side_by_side.check.why, alone.check.why) << "game " << i;
    EXPECT_EQ(side_by_side.recorded_digest, alone.recorded_digest) << "game " << i;
}
}  // namespace

TEST(RulesSideBySide, GamesCheckedEightAtATimeGetTheirVerdictsAlone)
{
    const std::vector<ReplayGame> games = table_of_games();
    ASSERT_GT(games.size(), 100u);
    std::vector<Verdict> alone;
    std::size_t mismatches = 0;
    for (const ReplayGame &g : games) {
        alone.push_back(verdict_of(g));
        mismatches += alone.back().check.ok ? 0 : 1;
    }
    ASSERT_GT(mismatches, 0u) << "the table holds games that do not match";
    ASSERT_LT(mismatches, games.size()) << "and games that do";

    // Each thread takes the next game as it is free, so the games of all
    // eight interleave tick by tick.
    std::vector<Verdict> together(games.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t)
        threads.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(1)) < games.size();)
                together[i] = verdict_of(games[i]);
        });
    for (std::thread &t : threads)
        t.join();
    for (std::size_t i = 0; i < games.size(); ++i)
        expect_same(alone[i], together[i], i);
}

// A thread's game is its own from the start: a new thread finds the rules
// as the program's first thread found them, whatever another is playing.
TEST(RulesSideBySide, ANewThreadStartsFromTheFirstState)
{
    const std::vector<ReplayGame> games = table_of_games();
    ASSERT_FALSE(games.empty());
    const Verdict first = verdict_of(games[0]);
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop.load())
            run_recorded_ticks(games[1 % games.size()], 300, [](std::size_t) {});
    });
    Verdict fresh{};
    std::thread newcomer([&] { fresh = verdict_of(games[0]); });
    newcomer.join();
    stop.store(true);
    busy.join();
    expect_same(first, fresh, 0);
}
