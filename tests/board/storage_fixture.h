// SPDX-License-Identifier: MIT
#pragma once
// The storage tests' databases: a fresh one for each test, of each kind
// (an SQLite file in a fresh folder, or a new database on the test's
// PostgreSQL server, dropped afterwards), and games to keep in them.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "storage.h"

namespace storage_tests {

namespace fs = std::filesystem;

inline std::string percent_encoded(const std::string &text) {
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
inline NewGame game(int number, std::uint32_t day, const std::string &name, std::int32_t score, std::int64_t started,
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

}  // namespace storage_tests
