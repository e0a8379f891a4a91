// SPDX-License-Identifier: MIT
#include "board_process.h"

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "rules/daily_challenge.h"

// Starting takes milliseconds; this is only how long to wait for a board
// that is not coming.
static constexpr int START_WAIT_MS = 30000;

// Returns once the ready line has been read, the board has exited or the wait is over. A board
// that is merely late keeps its pid_, so stop can still end it; ready_ stays false unless the line
// came.
BoardProcess::BoardProcess(const std::vector<std::string> &arguments)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return;
    std::vector<std::string> all = {VORLEN_BOARD_PROGRAM, "--listen", "127.0.0.1:0"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    // These pointers reach into the strings of all, which must not change until execv has run.
    // execv also needs the null pointer at the end.
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        execv(argv[0], argv.data());
        // 127 is the shell's status for a command it could not find. _exit skips the exit handlers
        // and unflushed buffers that the child copied from the test.
        _exit(127);
    }
    // If the parent kept this end open, the reader would never see the end of the pipe and stop
    // would hang in join.
    close(pipe_fds[1]);
    const int read_end = pipe_fds[0];
    // Reads standard error to its end, so the board never blocks on it.
    reader_ = std::thread([this, read_end] {
        char buffer[4096];
        ssize_t got;
        while ((got = read(read_end, buffer, sizeof buffer)) > 0) {
            // Locked for the append alone, so log does not have to wait while read blocks.
            const std::lock_guard<std::mutex> lock(mutex_);
            log_.append(buffer, (std::size_t)got);
        }
        close(read_end);
    });
    const std::string ready = "vorlen-board: listening on ", loopback = "127.0.0.1:";
    for (int waited = 0; waited < START_WAIT_MS && pid_ > 0; waited += 10) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            const std::size_t at = log_.find(ready);
            // The newline must have arrived too, or a port could be read in part, such as 80 for
            // 8080.
            const std::size_t end = at == std::string::npos ? at : log_.find('\n', at);
            if (end != std::string::npos) {
                ready_ = true;
                if (log_.compare(at + ready.size(), loopback.size(), loopback) == 0)
                    port_ = std::atoi(log_.c_str() + at + ready.size() + loopback.size());
                return;
            }
        }
        // WNOHANG returns 0 at once while the board runs. After an exit pid_ becomes -1, so that
        // stop does not signal a number the system may have given to another process.
        if (waitpid(pid_, &status_, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        usleep(10000);
    }
}

BoardProcess::~BoardProcess()
{
    stop();
}

std::string BoardProcess::log()
{
    const std::lock_guard<std::mutex> lock(mutex_);
    return log_;
}

bool BoardProcess::logged(const std::string &text, int wait_ms)
{
    // Looks before it checks the time, so a wait of 0 still looks once and one of 25 looks at 0,
    // 10, 20 and 30.
    for (int waited = 0;; waited += 10) {
        if (log().find(text) != std::string::npos)
            return true;
        if (waited >= wait_ms)
            return false;
        usleep(10000);
    }
}

// May be called again, as the destructor does: pid_ is then -1 and the result comes from the kept
// status_.
int BoardProcess::stop()
{
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, &status_, 0);
        pid_ = -1;
    }
    if (reader_.joinable())
        reader_.join();
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

long long board_time(unsigned day, int hour, int minute, int second)
{
    // Widened before multiplying, as the seconds can outgrow 32 bits. Noon of 20261216 is 20803
    // days and 12 hours, or 1797422400.
    return (long long)days_since_1970(day) * 86400 + hour * 3600 + minute * 60 + second;
}

int run_board_program(const std::vector<std::string> &arguments, std::string &output)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0)
        return -1;
    std::vector<std::string> all = {VORLEN_BOARD_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char *> argv;
    for (std::string &a : all)
        argv.push_back(&a[0]);
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipe_fds[1], 1);
        dup2(pipe_fds[1], 2);
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    output.clear();
    char buffer[4096];
    ssize_t got;
    // Reads to the end before waiting: a program with more output than the pipe holds would block
    // on writing and never exit.
    while ((got = read(pipe_fds[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, (std::size_t)got);
    close(pipe_fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int closed_port()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // The zeroed address leaves the port at 0, which asks the system for a free one; getsockname
    // then tells which.
    bind(fd, (sockaddr *)&a, sizeof a);
    getsockname(fd, (sockaddr *)&a, &len);
    close(fd);
    return ntohs(a.sin_port);
}
