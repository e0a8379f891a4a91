// SPDX-License-Identifier: MIT
#include "replay/check_processes.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cerrno>
#include <string>
#include <thread>

namespace {

// One game's check through the pipe: score, match, first bad tick, and
// the reason's length and bytes (the same machine reads it back).
bool write_check(std::FILE *out, const GameCheck &c)
{
    const std::uint8_t ok = c.ok ? 1 : 0;
    const std::uint32_t why = (std::uint32_t)c.why.size();
    return std::fwrite(&c.score, sizeof c.score, 1, out) == 1 && std::fwrite(&ok, 1, 1, out) == 1 &&
           std::fwrite(&c.first_bad_tick, sizeof c.first_bad_tick, 1, out) == 1 &&
           std::fwrite(&why, sizeof why, 1, out) == 1 && (why == 0 || std::fwrite(c.why.data(), why, 1, out) == 1);
}

bool read_check(std::FILE *in, GameCheck &c)
{
    std::uint8_t ok = 0;
    std::uint32_t why = 0;
    if (std::fread(&c.score, sizeof c.score, 1, in) != 1 || std::fread(&ok, 1, 1, in) != 1 ||
        std::fread(&c.first_bad_tick, sizeof c.first_bad_tick, 1, in) != 1 || std::fread(&why, sizeof why, 1, in) != 1)
        return false;
    c.ok = ok != 0;
    c.why.assign(why, '\0');
    return why == 0 || std::fread(&c.why[0], why, 1, in) == 1;
}

// A forked process's whole life: the games of its share checked in turn,
// each check written into FD. It leaves by _exit, so that nothing of the
// game's (its buffered output, its exit handlers) runs twice.
[[noreturn]] void check_share(const ReplayContents &contents, std::size_t share, std::size_t shares, int fd)
{
    // Ended with the process that reads it, should that one be killed.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    std::FILE *out = fdopen(fd, "wb");
    bool written = out != nullptr;
    GameCursor cursor = first_game(contents);
    for (std::size_t i = 0; written && i < contents.game_count; ++i) {
        const GameInFile game = next_game(cursor);
        if (i % shares == share)
            written = write_check(out, check_game(game));
    }
    written = written && std::fflush(out) == 0;
    _exit(written ? 0 : 1);
}

}  // namespace

std::size_t usable_cores_for_checks()
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (sched_getaffinity(0, sizeof cpus, &cpus) == 0 && CPU_COUNT(&cpus) > 0)
        return (std::size_t)CPU_COUNT(&cpus);
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}

void CheckProcesses::start(const ReplayContents &contents)
{
    const std::size_t shares = contents.game_count < wanted_ ? contents.game_count : wanted_;
    if (shares < 2)
        return;
    workers_.resize(shares);
    for (std::size_t share = 0; share < shares; ++share) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            continue;  // its games are checked here
        const pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            for (const Worker &other : workers_)
                if (other.checks)
                    close(fileno(other.checks));
            check_share(contents, share, shares, ends[1]);
        }
        close(ends[1]);
        if (pid < 0) {
            close(ends[0]);
            continue;
        }
        workers_[share].pid = pid;
        workers_[share].checks = fdopen(ends[0], "rb");
        if (!workers_[share].checks)
            close(ends[0]);
    }
}

GameCheck CheckProcesses::check(std::size_t index, const GameInFile &game)
{
    Worker *worker = workers_.empty() ? nullptr : &workers_[index % workers_.size()];
    if (worker && worker->checks) {
        GameCheck c{};
        if (read_check(worker->checks, c))
            return c;
        // It gave no more: the rest of its share is this process's.
        std::fclose(worker->checks);
        worker->checks = nullptr;
    }
    return check_game(game);
}

CheckProcesses::~CheckProcesses()
{
    for (Worker &worker : workers_) {
        if (worker.checks)
            std::fclose(worker.checks);
        if (worker.pid > 0) {
            kill(worker.pid, SIGKILL);
            while (waitpid(worker.pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }
}
