// SPDX-License-Identifier: MIT
#pragma once
// vorlen-board's command line.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct BoardOptions {
    std::string host = "127.0.0.1";
    int port = 8080;          // 0: any free port
    std::string unix_socket;  // --listen unix:PATH: this socket instead of host and port
    std::string database;  // an SQLite file or a postgresql:// URL
    std::size_t max_body = 1u << 20;
    std::size_t max_games = 100;
    double uploads_per_minute = 30;  // per client address
    int timeout_seconds = 10;        // an idle kept-alive connection; the writing of an answer
    std::size_t checkers = 1;        // threads playing uploaded games again (default: the usable cores)
    int keep_days = 0;               // 0: keep every game; else thin the days more than this many days old
    std::size_t readers = 8;         // threads on the database: pages, the API, keeping the games checked
    std::size_t queue = 64;          // requests waiting for each of those pools
    // The HTTP edge's own limits.
    int request_timeout_seconds = 30;  // a whole request, headers and body
    std::size_t max_connections = 4096;
    std::size_t max_connections_per_address = 16;
    std::size_t max_header_bytes = 8192;
    std::size_t max_headers = 100;
    int backlog = 511;
    std::vector<std::string> trusted_proxies;  // CIDRs, checked by parse_board_options
    std::string external_url;                  // "" or the board's public address, ending in '/'
    std::string static_dir;    // the browser player's files; "" for default_static_dir() (static_files.h)
    bool fixed_clock = false;  // --now: for tests only
    std::int64_t now = 0;
    bool help = false, version = false;
    std::string error;  // a usage error, when not ""
};

// The options; `state_directory` is $STATE_DIRECTORY (null when unset),
// where the database goes by default.
BoardOptions parse_board_options(int argc, char **argv, const char *state_directory);

// The cores this process may run on (its CPU affinity), at least 1.
std::size_t usable_cores();

void print_board_help(std::FILE *out);
void print_board_version(std::FILE *out);
