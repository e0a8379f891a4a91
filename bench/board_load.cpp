// SPDX-License-Identifier: MIT
#include "board_load.h"

#include <httplib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <thread>

#include "daily_games.h"
#include "rules/game_check.h"

using Clock = std::chrono::steady_clock;

// Makes replay files, sends them to running boards, and measures the answers, a process's memory
// and the plain checking rate. The parallel parts hand out work through an atomic index and give
// each thread its own place to write, so a lock is needed only for the first problem text. Both
// request functions pass their raw latencies through finish, which sorts them as at_fraction
// requires. The two bare rates call check_game without any board, as the yardstick for the board's
// figures.
static double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

static unsigned cores()
{
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the count is unknown, and zero makers would leave
    // every file empty.
    return n ? n : 1;
}

std::vector<std::string> make_upload_files(std::uint32_t day, std::size_t count, std::uint32_t first,
                                           const std::string &prefix, std::int64_t started)
{
    // Sized in advance so that each maker writes only its own slots: nothing reallocates, and file
    // i stays game i whichever thread finishes first. With first 1 and prefix "bench ", slot 0
    // holds variant 1 by "bench 0".
    std::vector<std::string> files(count);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> makers;
    // The rules keep a game per thread here (vorlen_rules): one maker a core.
    for (unsigned t = 0; t < cores(); ++t)
        makers.emplace_back([&] {
            for (std::size_t i = next++; i < count; i = next++)
                files[i] = replay_bytes(
                    {daily_game(day, prefix + std::to_string(i), first + (std::uint32_t)i, started)});
        });
    for (std::thread &m : makers)
        m.join();
    return files;
}

// Call this only after the threads have joined, since it reads their lists without a lock.
static LoadResult finish(LoadResult result, std::vector<std::vector<double>> &latencies)
{
    for (const auto &l : latencies)
        result.latencies_ms.insert(result.latencies_ms.end(), l.begin(), l.end());
    std::sort(result.latencies_ms.begin(), result.latencies_ms.end());
    return result;
}

// Needs at least one port, and to must not exceed the number of files. Clients are spread
// round-robin: with 8 ports, client 9 uses ports[1].
LoadResult send_uploads(const std::vector<int> &ports, const std::vector<std::string> &files, std::size_t from,
                        std::size_t to, int clients)
{
    LoadResult result;
    std::atomic<std::size_t> next{from};
    std::atomic<std::size_t> answered{0};
    std::mutex problem_mutex;
    std::vector<std::vector<double>> latencies((std::size_t)clients);
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client client("127.0.0.1", ports[(std::size_t)c % ports.size()]);
            client.set_tcp_nodelay(true);
            client.set_keep_alive(true);
            client.set_read_timeout(120, 0);
            for (std::size_t i = next++; i < to; i = next++) {
                const Clock::time_point sent = Clock::now();
                auto answer = client.Post("/api/v1/games", files[i], "application/octet-stream");
                latencies[(std::size_t)c].push_back(seconds_since(sent) * 1000.0);
                if (answer && answer->status == 201) {
                    ++answered;
                    continue;
                }
                // Only failures reach this lock, so successful requests never wait for it. The
                // text kept is from whichever failure gets here first, not necessarily the lowest
                // file index.
                const std::lock_guard<std::mutex> lock(problem_mutex);
                if (result.first_problem.empty())
                    result.first_problem = answer ? std::to_string(answer->status) + " " + answer->body
                                                  : httplib::to_string(answer.error());
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    result.seconds = seconds_since(start);
    result.answered = answered;
    return finish(result, latencies);
}

LoadResult get_pages(int port, const std::string &path, std::size_t count)
{
    LoadResult result;
    // A single list in the outer vector, so that finish can serve this one-connection case too.
    std::vector<std::vector<double>> latencies(1);
    httplib::Client client("127.0.0.1", port);
    client.set_tcp_nodelay(true);
    client.set_keep_alive(true);
    client.set_read_timeout(120, 0);
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        const Clock::time_point sent = Clock::now();
        auto answer = client.Get(path.c_str());
        latencies[0].push_back(seconds_since(sent) * 1000.0);
        if (answer && answer->status == 200)
            ++result.answered;
        else if (result.first_problem.empty())
            result.first_problem = answer ? std::to_string(answer->status) : httplib::to_string(answer.error());
    }
    result.seconds = seconds_since(start);
    return finish(result, latencies);
}

double at_fraction(const std::vector<double> &sorted, double q)
{
    if (sorted.empty())
        return 0;
    // Rounds the index down and clamps it: for 500 values, 0.99 picks index 495, and q = 1 picks
    // 499 instead of running past the end.
    return sorted[std::min(sorted.size() - 1, (std::size_t)(q * (double)sorted.size()))];
}

long resident_kib(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

double bare_check_rate(const std::vector<ReplayGame> &games)
{
    const Clock::time_point start = Clock::now();
    int ok = 0;
    for (const ReplayGame &g : games)
        ok += check_game(g).ok;
    const double rate = (double)games.size() / seconds_since(start);
    // A rate of 0 means at least one game failed its check, so a speed gained by rejecting games
    // early is not reported.
    return ok == (int)games.size() ? rate : 0;
}

double bare_check_rate_in_processes(const std::vector<ReplayGame> &games, int processes)
{
    const Clock::time_point start = Clock::now();
    std::vector<pid_t> children;
    for (int p = 0; p < processes; ++p) {
        const pid_t pid = fork();
        if (pid == 0) {
            int ok = 0, share = 0;
            // Child p takes every processes-th game from p on: with 8 processes, child 1 checks
            // games 1, 9, 17 and so on.
            for (std::size_t i = (std::size_t)p; i < games.size(); i += (std::size_t)processes, ++share)
                ok += check_game(games[i]).ok;
            // _exit skips the exit handlers and stdio flushing, so output buffered before the fork
            // is not printed again by each child. The exit status is all the parent learns of the
            // share.
            _exit(ok == share ? 0 : 1);
        }
        children.push_back(pid);
    }
    bool all_ok = true;
    for (pid_t pid : children) {
        int status = 0;
        // waitpid stands first and all_ok last, so every child is still waited for after one has
        // failed.
        all_ok = waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0 && all_ok;
    }
    const double rate = (double)games.size() / seconds_since(start);
    return all_ok ? rate : 0;
}
