// SPDX-License-Identifier: MIT
#pragma once
// vorlen-board's command line.
#include <cstdint>
#include <cstdio>
#include <string>

struct BoardOptions {
    std::string host = "127.0.0.1";
    int port = 8080;       // 0: any free port
    std::string database;  // an SQLite file or a postgresql:// URL
    std::size_t max_body = 1u << 20;
    std::size_t max_games = 100;
    double uploads_per_minute = 30;  // per client address
    int timeout_seconds = 10;        // each read and write of a connection
    std::size_t workers = 8;
    std::size_t queue = 64;    // connections waiting for a worker
    bool fixed_clock = false;  // --now: for tests only
    std::int64_t now = 0;
    bool help = false, version = false;
    std::string error;  // a usage error, when not ""
};

// The options; `state_directory` is $STATE_DIRECTORY (null when unset),
// where the database goes by default.
BoardOptions parse_board_options(int argc, char **argv, const char *state_directory);

void print_board_help(std::FILE *out);
void print_board_version(std::FILE *out);
