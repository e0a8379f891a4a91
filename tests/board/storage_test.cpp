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
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "storage.h"

namespace {

namespace fs = std::filesystem;

std::string percent_encoded(const std::string &text) {
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '_' || c == '-' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// A database of its own for one test: an SQLite file in a fresh folder, or
// a new database on the test server, dropped afterwards.
class FreshDatabase {
public:
    FreshDatabase(const std::string &kind, std::string &skip) {
        if (kind == "sqlite") {
            folder_ = fs::temp_directory_path() /
                      ("vorlen-storage-" + std::to_string(::getpid()) + "-" + std::to_string(next_number()));
            fs::remove_all(folder_);
            fs::create_directories(folder_);
            location_ = (folder_ / "board.sqlite").string();
            return;
        }
        const char *server = std::getenv("VORLEN_BOARD_TEST_POSTGRES");
        if (!server || !*server) {
            skip = "VORLEN_BOARD_TEST_POSTGRES names no PostgreSQL server (scripts/with-postgres.sh starts one)";
            return;
        }
        admin_ = PQconnectdb(server);
        PQsetNoticeProcessor(admin_, [](void *, const char *) {}, nullptr);  // "does not exist, skipping"
        if (PQstatus(admin_) != CONNECTION_OK) {
            skip.clear();
            problem_ = PQerrorMessage(admin_);
            return;
        }
        name_ = "vorlen_storage_" + std::to_string(::getpid()) + "_" + std::to_string(next_number());
        run_admin("DROP DATABASE IF EXISTS " + name_);
        run_admin("CREATE DATABASE " + name_);
        location_ = "postgresql:///" + name_ + "?host=" + percent_encoded(PQhost(admin_)) +
                    "&port=" + PQport(admin_) + "&user=" + percent_encoded(PQuser(admin_));
    }
    ~FreshDatabase() {
        if (admin_) {
            if (!name_.empty())
                run_admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
            PQfinish(admin_);
        }
        if (!folder_.empty())
            fs::remove_all(folder_);
    }
    const std::string &location() const { return location_; }
    const std::string &problem() const { return problem_; }

private:
    static int next_number() {
        static std::atomic<int> number{0};
        return ++number;
    }
    void run_admin(const std::string &sql) {
        PGresult *res = PQexec(admin_, sql.c_str());
        if (PQresultStatus(res) != PGRES_COMMAND_OK)
            problem_ += PQresultErrorMessage(res);
        PQclear(res);
    }

    fs::path folder_;
    PGconn *admin_ = nullptr;
    std::string name_;
    std::string location_;
    std::string problem_;
};

// A game as the board would keep it; the storage checks none of it, so a
// key made from a number is enough.
NewGame game(int number, std::uint32_t day, const std::string &name, std::int32_t score, std::int64_t started,
             std::int64_t received) {
    char key[65];
    std::snprintf(key, sizeof key, "%016x%048d", 0x5eed0000u + static_cast<unsigned>(number), number);
    NewGame g;
    g.play_key = key;
    g.day = day;
    g.name = name;
    g.score = score;
    g.started = started;
    g.received = received;
    // Bytes a text column would spoil: a zero, high bytes, a quote.
    g.replay = std::string("VRPL\0\x03\xff\xfe'\\", 10) + std::to_string(number);
    return g;
}

constexpr std::uint32_t DAY = 20261216;
constexpr std::int64_t NOON = 1797422400;  // 2026-12-16 12:00:00 UTC

class StorageTest : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        std::string skip;
        database_ = std::make_unique<FreshDatabase>(GetParam(), skip);
        if (!skip.empty())
            GTEST_SKIP() << skip;
        ASSERT_EQ(database_->problem(), "");
        storage_ = open(database_->location());
        ASSERT_TRUE(storage_);
    }
    std::unique_ptr<Storage> open(const std::string &location) {
        std::string problem;
        std::unique_ptr<Storage> storage = open_storage(location, problem);
        EXPECT_TRUE(storage) << problem;
        if (storage) {
            EXPECT_EQ(storage->prepare(), "");
        }
        return storage;
    }
    void add_all(const std::vector<NewGame> &games) {
        for (const NewGame &g : games)
            ASSERT_EQ(storage_->add_game(g).outcome, AddOutcome::ADDED) << g.name;
    }

    std::unique_ptr<FreshDatabase> database_;
    std::unique_ptr<Storage> storage_;
};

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
    KeptGame kept;
    ASSERT_TRUE(storage_->find_game(again.play_key, kept));
    EXPECT_EQ(kept.id, added.id);
    EXPECT_EQ(kept.day, DAY);
    EXPECT_EQ(kept.name, "ada");
    EXPECT_FALSE(storage_->find_game(game(2, DAY, "ada", 40, NOON, NOON).play_key, kept));
    EXPECT_FALSE(storage_->find_game("' OR '1'='1", kept));
    ASSERT_EQ(storage_->day_table(DAY, 10).size(), 1u);
    EXPECT_EQ(storage_->day_table(DAY, 10)[0].name, "ada");

    std::string replay;
    ASSERT_TRUE(storage_->game_replay(added.id, replay));
    EXPECT_EQ(replay, first.replay);
    EXPECT_FALSE(storage_->game_replay("0000000000000000", replay));
    EXPECT_FALSE(storage_->game_replay("' OR '1'='1", replay));

    // Kept: a second opening of the same database, prepared again, sees it.
    std::unique_ptr<Storage> reopened = open(database_->location());
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->game_count(), 1u);
    EXPECT_EQ(reopened->add_game(again).outcome, AddOutcome::DUPLICATE);
}

// Each name's best of the day, best first; equal scores by when the game
// began, then when it was received; every row its own rank.
TEST_P(StorageTest, RanksEachNamesBestOfTheDay) {
    add_all({
        game(1, DAY, "ada", 30, NOON, NOON + 10),
        game(2, DAY, "ada", 45, NOON + 100, NOON + 110),  // ada's best
        game(3, DAY, "ada", 45, NOON + 200, NOON + 210),  // equal, but later
        game(-1, DAY, "ada", 45, NOON + 100, NOON + 110), // as ada's best in all, taken after it
        game(4, DAY, "bo", 45, NOON + 50, NOON + 300),    // began before ada's best
        game(5, DAY, "cy", 45, NOON + 50, NOON + 250),    // began as bo's, received before it
        game(0, DAY, "gus", 45, NOON + 50, NOON + 300),   // as bo's in all, but taken after it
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
        {1, "dee", 60, NOON + 900, 7}, {2, "cy", 45, NOON + 50, 5},    {3, "bo", 45, NOON + 50, 4},
        {4, "gus", 45, NOON + 50, 0},  {5, "ada", 45, NOON + 100, 2}, {6, "Ada", 12, NOON, 6},
    };
    const std::vector<TableRow> table = storage_->day_table(DAY, 100);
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
    const std::vector<TableRow> top = storage_->day_table(DAY, 2);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[1].name, "cy");
    EXPECT_TRUE(storage_->day_table(DAY + 7, 10).empty());

    // The distribution holds every game of the day, not only the best.
    std::vector<std::int32_t> scores = storage_->day_scores(DAY);
    std::sort(scores.begin(), scores.end());
    EXPECT_EQ(scores, (std::vector<std::int32_t>{12, 30, 45, 45, 45, 45, 45, 45, 60}));
    EXPECT_TRUE(storage_->day_scores(DAY + 7).empty());

    EXPECT_EQ(storage_->days_with_games(10), (std::vector<std::uint32_t>{DAY + 1, DAY, DAY - 1}));
    EXPECT_EQ(storage_->days_with_games(2), (std::vector<std::uint32_t>{DAY + 1, DAY}));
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
    const std::vector<TableRow> table = storage_->day_table(DAY, 100);
    ASSERT_EQ(table.size(), names.size());
    for (std::size_t i = 0; i < names.size(); i++) {
        EXPECT_EQ(table[i].name, names[names.size() - 1 - i]);
        std::string replay;
        ASSERT_TRUE(storage_->game_replay(table[i].id, replay));
        EXPECT_EQ(replay, games[names.size() - 1 - i].replay);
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
    EXPECT_EQ(boards[1]->day_table(DAY, 100).size(), 9u);
    EXPECT_EQ(boards[1]->day_scores(DAY).size(), static_cast<std::size_t>(GAMES));
}

INSTANTIATE_TEST_SUITE_P(Databases, StorageTest, testing::Values("sqlite", "postgresql"),
                         [](const testing::TestParamInfo<std::string> &info) { return info.param; });

}  // namespace
