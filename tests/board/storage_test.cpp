// SPDX-License-Identifier: MIT
// The storage both databases keep, held to the same behaviour: each test
// runs on a fresh SQLite file and, when VORLEN_BOARD_TEST_POSTGRES names a
// server (scripts/with-postgres.sh starts one), on a fresh PostgreSQL
// database of that server.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storage.h"

#include "storage_fixture.h"

namespace {

using namespace storage_tests;

std::vector<std::pair<int, int>> score_list(const std::vector<ScoreCount> &counts)
{
    std::vector<std::pair<int, int>> out;
    for (const ScoreCount &c : counts)
        out.emplace_back(c.score, static_cast<int>(c.games));
    return out;
}

TEST_P(StorageTest, KeepsAGameOnceAndItsReplayByteForByte) {
    const NewGame first = game(1, DAY, "ada", 40, NOON, NOON + 60);
    AddResult added = storage_->add_game(first);
    ASSERT_EQ(added.outcome, AddOutcome::ADDED) << added.problem;
    EXPECT_EQ(added.id, first.play_key.substr(0, 16));

    // The same play sent again, under another name and later: taken before.
    NewGame again = first;
    again.name = "someone else";
    again.received += 3600;
    again.score = 99;
    EXPECT_EQ(storage_->add_game(again).outcome, AddOutcome::DUPLICATE);
    EXPECT_EQ(storage_->game_count(), 1u);
    // Found by its play key as it was first kept, for the answer to the sender.
    KeptGame found;
    ASSERT_TRUE(storage_->find_game(again.play_key, found));
    EXPECT_EQ(found.id, added.id);
    EXPECT_EQ(found.day, DAY);
    EXPECT_EQ(found.name, "ada");
    EXPECT_FALSE(storage_->find_game(game(2, DAY, "ada", 40, NOON, NOON).play_key, found));
    EXPECT_FALSE(storage_->find_game("' OR '1'='1", found));
    ASSERT_EQ(storage_->day_table(DAY, 10).value.size(), 1u);
    EXPECT_EQ(storage_->day_table(DAY, 10).value[0].name, "ada");

    const Read<KeptReplay> kept = storage_->game_replay(added.id);
    ASSERT_TRUE(kept.ok) << kept.problem;
    ASSERT_TRUE(kept.value.found);
    EXPECT_FALSE(kept.value.hidden);
    EXPECT_EQ(kept.value.replay, first.replay);
    for (const char *other : {"0000000000000000", "' OR '1'='1"}) {
        const Read<KeptReplay> none = storage_->game_replay(other);
        EXPECT_TRUE(none.ok) << none.problem;
        EXPECT_FALSE(none.value.found);
    }

    // Kept: a second opening of the same database, prepared again, sees it.
    std::unique_ptr<Storage> reopened = open(database_->location());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->game_count(), 1u);
    EXPECT_EQ(reopened->add_game(again).outcome, AddOutcome::DUPLICATE);
}

// Each name's best of the day, best first; equal scores by when the board
// received the game, then the order it took them in, never by when the
// game says it began; every row its own rank.
TEST_P(StorageTest, RanksEachNamesBestOfTheDay) {
    add_all({
        game(1, DAY, "ada", 30, NOON, NOON + 10),
        game(2, DAY, "ada", 45, NOON + 100, NOON + 110),  // ada's best
        game(3, DAY, "ada", 45, NOON + 20, NOON + 210),   // equal, begun earlier but received later
        game(-1, DAY, "ada", 45, NOON + 100, NOON + 110), // as ada's best in all, taken after it
        game(4, DAY, "bo", 45, NOON - 9000, NOON + 300),  // claims to have begun first, received last
        game(5, DAY, "cy", 45, NOON + 50, NOON + 250),    // received before bo's
        game(0, DAY, "gus", 45, NOON - 9000, NOON + 300), // as bo's in all, but taken after it
        game(6, DAY, "Ada", 12, NOON, NOON + 5),          // another name: case counts
        game(7, DAY, "dee", 60, NOON + 900, NOON + 910),
        game(8, DAY - 1, "eve", 99, NOON - 86400, NOON - 86000),  // the day before
        game(9, DAY + 1, "fay", 98, NOON + 86400, NOON + 86500),  // the day after
    });
    struct Row {
        int rank;
        const char *name;
        int score;
        std::int64_t started;
        int game;
    };
    const Row expected[] = {
        {1, "dee", 60, NOON + 900, 7}, {2, "ada", 45, NOON + 100, 2}, {3, "cy", 45, NOON + 50, 5},
        {4, "bo", 45, NOON - 9000, 4}, {5, "gus", 45, NOON - 9000, 0}, {6, "Ada", 12, NOON, 6},
    };
    const std::vector<TableRow> table = storage_->day_table(DAY, 100).value;
    ASSERT_EQ(table.size(), std::size(expected));
    for (std::size_t i = 0; i < table.size(); i++) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(table[i].rank, expected[i].rank);
        EXPECT_EQ(table[i].name, expected[i].name);
        EXPECT_EQ(table[i].score, expected[i].score);
        EXPECT_EQ(table[i].started, expected[i].started);
        EXPECT_EQ(table[i].id, game(expected[i].game, DAY, "", 0, 0, 0).play_key.substr(0, 16));
    }
    // A limit cuts the same order short.
    const std::vector<TableRow> top = storage_->day_table(DAY, 2).value;
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[1].name, "ada");
    const Read<std::vector<TableRow>> empty = storage_->day_table(DAY + 7, 10);
    EXPECT_TRUE(empty.ok && empty.value.empty());

    // The distribution holds every game of the day, not only the best.
    EXPECT_EQ(score_list(storage_->score_counts(DAY).value),
              (std::vector<std::pair<int, int>>{{12, 1}, {30, 1}, {45, 6}, {60, 1}}));
    EXPECT_TRUE(storage_->score_counts(DAY + 7).value.empty());

    const std::vector<DaySummary> days = storage_->days_page(0, 10).value;
    ASSERT_EQ(days.size(), 3u);
    const std::pair<std::uint32_t, std::uint64_t> summaries[] = {{DAY + 1, 1}, {DAY, 9}, {DAY - 1, 1}};
    const char *const winners[] = {"fay", "dee", "eve"};
    for (std::size_t i = 0; i < days.size(); i++) {
        EXPECT_EQ(days[i].day, summaries[i].first);
        EXPECT_EQ(days[i].games, summaries[i].second);
        EXPECT_EQ(days[i].winner.name, winners[i]);
    }
    EXPECT_EQ(storage_->days_page(DAY + 1, 1).value.at(0).day, DAY);
    EXPECT_EQ(storage_->name_looking_like(DAY, "ad\xd0\xb0").value, "ada");  // a Cyrillic a
    EXPECT_EQ(storage_->name_looking_like(DAY, "ada").value, "");
    EXPECT_EQ(storage_->name_looking_like(DAY - 1, "ad\xd0\xb0").value, "");
    EXPECT_EQ(storage_->game_count(), 11u);
}

// Names are kept as sent, whatever they hold; none of them reaches the SQL.
TEST_P(StorageTest, KeepsHostileAndForeignNamesAsSent) {
    const std::vector<std::string> names = {
        "O'Brien",
        "back\\slash\\\\",
        "'; DROP TABLE games; --",
        "\" OR \"\"=\"",
        "Zoë ✓ 漢字",
        "<script>alert(1)</script>",
        "%s%n$1",
        "ada",
    };
    std::vector<NewGame> games;
    for (std::size_t i = 0; i < names.size(); i++)
        games.push_back(game(100 + static_cast<int>(i), DAY, names[i], static_cast<std::int32_t>(10 + i), NOON, NOON));
    add_all(games);
    const std::vector<TableRow> table = storage_->day_table(DAY, 100).value;
    ASSERT_EQ(table.size(), names.size());
    for (std::size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(table[i].name, names[names.size() - 1 - i]);
        EXPECT_EQ(storage_->game_replay(table[i].id).value.replay, games[names.size() - 1 - i].replay);
    }
    EXPECT_EQ(storage_->game_count(), names.size());
}

// Two openings of one new database (as two board processes would hold),
// each used from several threads at once, all preparing it together, then
// all sending the same games: every game is taken exactly once between them.
TEST_P(StorageTest, TakesEachGameOnceUnderConcurrentSenders) {
    std::string skip;
    FreshDatabase untouched(GetParam(), skip);
    ASSERT_EQ(untouched.problem(), "");
    std::vector<std::unique_ptr<Storage>> boards;
    for (int i = 0; i < 2; i++) {
        std::string problem;
        boards.push_back(open_storage(untouched.location(), problem));
        ASSERT_TRUE(boards.back()) << problem;
    }
    constexpr int GAMES = 60;
    constexpr int THREADS_PER_BOARD = 4;
    std::atomic<int> added{0}, duplicates{0}, failed{0}, prepared{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2 * THREADS_PER_BOARD; t++) {
        threads.emplace_back([&, t] {
            Storage &board = *boards[t % 2];
            const std::string problem = board.prepare();
            if (!problem.empty()) {
                ADD_FAILURE() << problem;
                failed++;
            }
            prepared++;
            while (prepared < 2 * THREADS_PER_BOARD)
                std::this_thread::yield();
            for (int i = 0; i < GAMES; i++) {
                const int number = (i + t * 7) % GAMES;
                AddResult r = board.add_game(game(1000 + number, DAY, "p" + std::to_string(number % 9), number,
                                                  NOON + number, NOON + 100));
                if (r.outcome == AddOutcome::ADDED)
                    added++;
                else if (r.outcome == AddOutcome::DUPLICATE)
                    duplicates++;
                else {
                    ADD_FAILURE() << r.problem;
                    failed++;
                }
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(added, GAMES);
    EXPECT_EQ(duplicates, GAMES * (2 * THREADS_PER_BOARD - 1));
    EXPECT_EQ(boards[0]->game_count(), static_cast<std::uint64_t>(GAMES));
    EXPECT_EQ(boards[1]->day_table(DAY, 100).value.size(), 9u);
    std::uint64_t counted = 0;
    for (const ScoreCount &score : boards[1]->score_counts(DAY).value)
        counted += score.games;
    EXPECT_EQ(counted, static_cast<std::uint64_t>(GAMES));
}

// A name that looks like another on the day's table (a Cyrillic a for a
// Latin one) is not kept; from two openings of the database at once,
// eight threads sending four such names for each of 30 groups keep one
// name of each group, whichever came first, and all its games.
TEST_P(StorageTest, KeepsOneOfTheNamesThatLookAlikeWhoeverSendsThem) {
    const std::string latin = "a", cyrillic = "\xd0\xb0";
    const std::string looks[4] = {latin + latin, cyrillic + latin, latin + cyrillic, cyrillic + cyrillic};
    EXPECT_EQ(storage_->add_game(game(1, DAY, "x" + looks[0], 10, NOON, NOON)).outcome, AddOutcome::ADDED);
    EXPECT_EQ(storage_->add_game(game(2, DAY, "x" + looks[1], 10, NOON, NOON)).outcome, AddOutcome::LOOKS_LIKE);
    EXPECT_EQ(storage_->add_game(game(3, DAY, "x" + looks[0], 11, NOON, NOON)).outcome, AddOutcome::ADDED);
    EXPECT_EQ(storage_->add_game(game(4, DAY - 1, "x" + looks[1], 10, NOON, NOON)).outcome, AddOutcome::ADDED);
    EXPECT_EQ(storage_->game_count(), 3u);

    std::string skip;
    FreshDatabase shared(GetParam(), skip);
    ASSERT_EQ(shared.problem(), "");
    std::vector<std::unique_ptr<Storage>> boards;
    for (int i = 0; i < 2; i++)
        boards.push_back(open(shared.location()));
    constexpr int GROUPS = 30;
    std::atomic<int> kept{0}, refused{0}, failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; t++) {
        threads.emplace_back([&, t] {
            for (int g = 0; g < GROUPS; g++) {
                const AddResult r = boards[t % 2]->add_game(
                    game(100 + t * GROUPS + g, DAY, "g" + std::to_string(g) + looks[(t + g) % 4], t, NOON, NOON));
                kept += r.outcome == AddOutcome::ADDED;
                refused += r.outcome == AddOutcome::LOOKS_LIKE;
                failed += r.outcome == AddOutcome::FAILED;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(kept + refused, 8 * GROUPS);
    // Each group's one name on the table, its games all kept.
    const std::vector<TableRow> table = boards[0]->day_table(DAY, 1000).value;
    EXPECT_EQ(table.size(), static_cast<std::size_t>(GROUPS));
    std::map<std::string, int> names;
    for (const TableRow &row : table)
        names[row.name.substr(0, row.name.size() - 2)]++;
    EXPECT_EQ(names.size(), static_cast<std::size_t>(GROUPS));
    EXPECT_EQ(static_cast<int>(boards[1]->game_count()), kept.load());
}

INSTANTIATE_TEST_SUITE_P(Databases, StorageTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

}  // namespace
