// SPDX-License-Identifier: MIT
#pragma once
// What the board's scale benchmark drives its boards with: valid games of
// today's challenge made on every core, clients sending them over loopback
// and timing each answer, and the figures taken of a board's process.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "rules/replay_format.h"

// One-game replay files of DAY's challenge, made on every core: game i is
// variant FIRST + i, played by PREFIX followed by i, begun at STARTED.
std::vector<std::string> make_upload_files(std::uint32_t day, std::size_t count, std::uint32_t first,
                                           const std::string &prefix, std::int64_t started);

struct LoadResult {
    double seconds = 0;                // from the first request to the last answer
    std::size_t answered = 0;          // with the status wanted
    std::vector<double> latencies_ms;  // each request's, sorted
    std::string first_problem;         // "" when every answer was the one wanted
};

// FILES[from..to) uploaded by CLIENTS clients at once, each on a kept-alive
// connection to one of PORTS (client c to PORTS[c % size]); 201 wanted.
LoadResult send_uploads(const std::vector<int> &ports, const std::vector<std::string> &files, std::size_t from,
                        std::size_t to, int clients);

// PATH asked for COUNT times, one after another on one connection; 200
// wanted.
LoadResult get_pages(int port, const std::string &path, std::size_t count);

// The value at fraction Q of sorted VALUES (0.99: the 99th percentile).
double at_fraction(const std::vector<double> &sorted, double q);

// A process's resident memory now, in KiB (-1 when it cannot be read).
long resident_kib(pid_t pid);

// The bare check: GAMES checked one after another on this thread, in games
// a second.
double bare_check_rate(const std::vector<ReplayGame> &games);

// The same in PROCESSES processes forked from this one, each its share:
// games a second in all.
double bare_check_rate_in_processes(const std::vector<ReplayGame> &games, int processes);
