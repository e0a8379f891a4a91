// SPDX-License-Identifier: MIT
#pragma once
// A real vorlen-board process for a test: started on a loopback port the
// system picks (--listen 127.0.0.1:0, unless the arguments listen
// elsewhere), its port read from the line it prints when ready, its
// standard error kept, ended by SIGTERM.
#include <sys/types.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BoardProcess {
public:
    // Starts the board with these arguments after --listen; `ok()` says
    // whether it came up (else `log()` says why).
    explicit BoardProcess(const std::vector<std::string> &arguments);
    ~BoardProcess();
    BoardProcess(const BoardProcess &) = delete;
    BoardProcess &operator=(const BoardProcess &) = delete;

    bool ok() const { return ready_; }
    int port() const { return port_; }  // 0 when it listens on no loopback port
    pid_t pid() const { return pid_; }
    // What it printed on standard error so far.
    std::string log();
    // Whether its standard error holds TEXT, waiting up to WAIT_MS for it
    // (a line is written as the answer goes out, and read from the pipe a
    // moment later).
    bool logged(const std::string &text, int wait_ms = 30000);
    // SIGTERM, then its exit status (-1 when it did not end by itself).
    int stop();

private:
    pid_t pid_ = -1;
    int port_ = 0;
    bool ready_ = false;
    int status_ = -1;
    std::mutex mutex_;
    std::string log_;
    std::thread reader_;
};

// Runs vorlen-board with these arguments to its end (a command such as
// hide); its exit status (-1 when it did not exit), standard output and
// standard error together in `output`.
int run_board_program(const std::vector<std::string> &arguments, std::string &output);

// A loopback port nothing listens on: one the system gave and took back.
int closed_port();

// The board's clock for tests: noon UTC of DAY (YYYYMMDD), or a given time
// of that day.
long long board_time(unsigned day, int hour = 12, int minute = 0, int second = 0);
