// SPDX-License-Identifier: MIT
// The score board under load: distinct daily games sent one per request
// from several clients at once over loopback to a real vorlen-board on a
// fresh SQLite file, next to the bare rate of checking the same games in
// one thread (what --check-replay does for each).
//
//   board_bench [GAMES [CLIENTS...]]     (default 400 games; 1, 4 and 16 clients)
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "board_process.h"
#include "daily_games.h"
#include "replay/replay_check.h"
#include "rules/float_precision.h"
#include "support/scratch_files.h"

using Clock = std::chrono::steady_clock;

// Measures how fast games are checked directly and then how fast a board process accepts the same
// games over HTTP. main makes the games, times check_game over them in one thread, turns each into
// a one-game file, and hands the files to send_all once for each client count. send_all starts a
// board, lets its client threads share out the files through one atomic counter, and prints
// throughput and latency after they have all joined.
static double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

static void send_all(int clients, const std::vector<std::string> &files, unsigned day)
{
    ScratchDir scratch;
    // The board's clock is set to the games' own day, and the huge rate limit keeps one loopback
    // address from being throttled.
    BoardProcess board({"--database", scratch / "bench.sqlite", "--now", std::to_string(board_time(day)),
                        "--rate-limit", "1000000000", "--workers", "16"});
    if (!board.ok()) {
        std::fprintf(stderr, "board_bench: the board did not start:\n%s", board.log().c_str());
        std::exit(1);
    }
    // Each client takes the next index with a post-increment, so no file is sent twice and a fast
    // client simply takes more of them.
    std::atomic<std::size_t> next{0};
    std::atomic<int> taken{0};
    // One list per client lets the threads record times without a lock; they are merged only after
    // the joins.
    std::vector<std::vector<double>> latencies((std::size_t)clients);
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", board.port());
            client.set_tcp_nodelay(true);
            client.set_keep_alive(true);
            client.set_read_timeout(120, 0);
            for (std::size_t i = next++; i < files.size(); i = next++) {
                const Clock::time_point sent = Clock::now();
                auto result = client.Post("/api/v1/games", files[i], "application/octet-stream");
                latencies[(std::size_t)c].push_back(seconds_since(sent) * 1000.0);
                // Adds 1 only for a 201. A failed request still leaves its latency in the list.
                taken += result && result->status == 201;
                if (!result || result->status != 201)
                    std::fprintf(stderr, "board_bench: game %zu: %s\n", i,
                                 result ? (std::to_string(result->status) + " " + result->body).c_str()
                                        : httplib::to_string(result.error()).c_str());
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    const double wall = seconds_since(start);
    std::vector<double> all;
    for (const auto &l : latencies)
        all.insert(all.end(), l.begin(), l.end());
    std::sort(all.begin(), all.end());
    // The index is q times the size, rounded down: with 400 games, 0.99 gives index 396. The min
    // keeps q = 1 from reaching past the end.
    const auto at = [&all](double q) { return all[std::min(all.size() - 1, (std::size_t)(q * (double)all.size()))]; };
    // The rate divides all the files sent by the wall time, refused ones included, so read it
    // together with the taken count.
    std::printf("board, %2d client%s: %6.0f games/s, answer p50 %6.2f ms, p99 %7.2f ms (%d of %zu taken)\n", clients,
                clients == 1 ? " " : "s", (double)files.size() / wall, at(0.50), at(0.99), taken.load(),
                files.size());
}

int main(int argc, char **argv)
{
    use_double_precision();
    const std::size_t count = argc > 1 ? (std::size_t)std::atoi(argv[1]) : 400;
    std::vector<int> clients;
    for (int i = 2; i < argc; ++i)
        clients.push_back(std::atoi(argv[i]));
    if (clients.empty())
        clients = {1, 4, 16};
    const unsigned day = 20261216;
    std::vector<ReplayGame> games;
    // The names repeat after 50 while the variant keeps rising, so the default 400 games are 400
    // variants shared by 50 names, eight each.
    for (std::uint32_t variant = 1; games.size() < count; ++variant)
        games.push_back(daily_game(day, "bench " + std::to_string(variant % 50), variant, board_time(day, 1)));

    const Clock::time_point start = Clock::now();
    int ok = 0;
    for (const ReplayGame &g : games)
        ok += check_game(g).ok;
    const double bare = seconds_since(start);
    std::printf("bare check_game, one thread: %6.0f games/s, %.2f ms a game (%d of %zu ok)\n",
                (double)games.size() / bare, bare * 1000.0 / (double)games.size(), ok, games.size());

    std::vector<std::string> files;
    for (const ReplayGame &g : games)
        files.push_back(replay_bytes({g}));
    // Every round gets its own scratch directory and board, so the same files can be sent again
    // without meeting the previous round's games.
    for (int c : clients)
        send_all(c, files, day);
    return 0;
}
