// SPDX-License-Identifier: MIT
#pragma once
// The game's only way onto the network: one HTTP request at a time to the
// score board the player named, through libcurl. Nothing here runs, and
// libcurl is not even initialised, unless a board is set.
#include <atomic>
#include <chrono>
#include <string>

// Where the board is and how long a request may take.
struct BoardLink {
    std::string url;      // http:// or https://, without a trailing '/'
    std::string ca_file;  // certificates an https:// board's must chain to; empty: the system's
    // A board far away or busy may take a while; the game never waits for
    // it, so these only bound how long a thread holds on.
    long connect_timeout_ms = 10000;
    long total_timeout_ms = 60000;
    // Set, the request in flight ends at once (the run is ending).
    const std::atomic<bool> *stop = nullptr;
    // Set, no request goes on past it, however many are made.
    std::chrono::steady_clock::time_point deadline{};
};

// A board's address as the player wrote it, made ready for paths to follow.
BoardLink board_link(const std::string &url, const std::string &ca_file);

struct HttpAnswer {
    bool reached = false;  // the board answered, with any status
    long status = 0;
    std::string body;
    std::string problem;  // when not reached: why, in one line
};

// libcurl's global set-up, once, on the main thread before any request;
// "" or why the network cannot be used.
std::string start_board_network();
// Its end, after every request has ended.
void end_board_network();

// GET URL/PATH, the answer kept up to `max_body` bytes.
HttpAnswer board_get(const BoardLink &link, const std::string &path, std::size_t max_body = 1u << 20);
// POST of a replay file's bytes to URL/PATH.
HttpAnswer board_post(const BoardLink &link, const std::string &path, const std::string &body);
