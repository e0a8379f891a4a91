// SPDX-License-Identifier: MIT
#pragma once
// --check-replay on every core. The game keeps one game at a time in plain
// globals (rules/rules_state.h), exactly as its play screen always has, so
// two games cannot be played side by side on two threads of it. A file's
// games are played by processes forked from this one instead, each with
// its own copy of the rules' state and of the file's bytes (shared with
// this process, since nobody writes them): game N goes to process N mod P,
// which writes the checks of its games, in order, into a pipe of its own;
// this process reads them back in the file's order and prints them as one
// process checking them in turn does, line for line and with the same
// status. A process that ends before giving its checks (killed, or failed
// to start) leaves its games to this one, which checks them itself.
#include <sys/types.h>

#include <cstdio>
#include <vector>

#include "rules/game_check.h"

class CheckProcesses : public FileChecks {
public:
    // At most PROCESSES at once, and one a game; fewer than two: every game
    // checked here, in turn.
    explicit CheckProcesses(std::size_t processes) : wanted_(processes) {}
    // Ends and reaps the processes.
    ~CheckProcesses() override;
    CheckProcesses(const CheckProcesses &) = delete;
    CheckProcesses &operator=(const CheckProcesses &) = delete;

    void start(const ReplayContents &contents) override;
    GameCheck check(std::size_t index, const GameInFile &game) override;

private:
    struct Worker {
        pid_t pid = -1;
        std::FILE *checks = nullptr;  // the read end of its pipe; null once it gave all it will
    };
    std::size_t wanted_;
    std::vector<Worker> workers_;
};

// The cores this process may run on (its CPU affinity), at least 1.
std::size_t usable_cores_for_checks();
