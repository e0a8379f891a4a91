// SPDX-License-Identifier: MIT
#pragma once
// A real board on a fresh database for each test, of each database kind
// (the PostgreSQL runs are skipped when no server is given), and an HTTP
// client to it on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>
#include <vector>

#include "board_process.h"
#include "storage.h"
#include "support/scratch_files.h"
#include "test_database.h"

// An answer: its status (-1 when none came) and body.
struct Answer {
    int status = -1;
    std::string body;
};

class BoardTest : public testing::TestWithParam<DatabaseKind> {
protected:
    // The fresh database; a kind that cannot be had here skips the test.
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.ok());
        std::string skip, problem;
        database_ = fresh_database(GetParam(), scratch_.path(), skip, problem);
        if (!skip.empty())
            GTEST_SKIP() << skip;
        ASSERT_EQ(problem, "");
    }

    // A board on the test's database whose clock stands at NOW, with these
    // options besides; the rate limit is raised unless the options set it.
    void start_board(long long now, std::vector<std::string> options = {})
    {
        std::vector<std::string> arguments = {"--database", database_, "--now", std::to_string(now)};
        bool limited = false;
        for (const std::string &o : options)
            limited = limited || o == "--rate-limit";
        if (!limited)
            arguments.insert(arguments.end(), {"--rate-limit", "1000000"});
        arguments.insert(arguments.end(), options.begin(), options.end());
        board_.reset();
        board_ = std::make_unique<BoardProcess>(arguments);
        ASSERT_TRUE(board_->ok()) << board_->log();
    }

    httplib::Client client()
    {
        httplib::Client c("127.0.0.1", board_->port());
        c.set_read_timeout(60, 0);
        c.set_write_timeout(60, 0);
        c.set_tcp_nodelay(true);
        return c;
    }

    Answer post_games(const std::string &bytes)
    {
        auto result = client().Post("/api/v1/games", bytes, "application/octet-stream");
        return result ? Answer{result->status, result->body} : Answer{};
    }

    Answer get(const std::string &path)
    {
        auto result = client().Get(path.c_str());
        return result ? Answer{result->status, result->body} : Answer{};
    }

    // The database as the board keeps it, opened beside the running board.
    std::unique_ptr<Storage> open_database()
    {
        std::string problem;
        std::unique_ptr<Storage> storage = open_storage(database_, problem);
        EXPECT_TRUE(storage) << problem;
        return storage;
    }

    ScratchDir scratch_;
    std::string database_;
    std::unique_ptr<BoardProcess> board_;
};

inline std::string kind_name(const testing::TestParamInfo<DatabaseKind> &info)
{
    return database_kind_name(info.param);
}

#define BOARD_TEST_ON_EACH_DATABASE(suite)                                                                   \
    INSTANTIATE_TEST_SUITE_P(Databases, suite,                                                               \
                             testing::Values(DatabaseKind::SQLITE, DatabaseKind::POSTGRESQL), kind_name)
