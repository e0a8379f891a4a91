// SPDX-License-Identifier: MIT
#include "board_client/board_worker.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "board_client/board_sending.h"
#include "board_client/waiting_games.h"
#include "core/kept_file.h"

namespace {

// How long a job waits for another run's lock on the waiting games.
constexpr double LOCK_WAIT_SECONDS = 5.0;

// A thread and the work handed to it, done in order.
class Worker {
public:
    void start()
    {
        ending_ = false;
        // Signals are the main thread's (exit_requests.h): this thread
        // inherits a mask that blocks them all.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, &old);
        thread_ = std::thread([this] { run(); });
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }
    void hand(std::function<void()> job)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        ready_.notify_one();
    }
    // Every job handed over still runs (each sees the stop), then the thread ends.
    void finish()
    {
        if (!thread_.joinable())
            return;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ending_ = true;
        }
        ready_.notify_one();
        thread_.join();
    }

private:
    void run()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
                if (jobs_.empty())
                    return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    bool ending_ = false;
};

BoardLink board;
std::string waiting_path;
std::atomic<bool> stopping{false};
std::atomic<double> stop_lock_seconds{5.0};
bool started = false;
// Never destroyed: a run may end by exit() with a request in flight, and a
// thread's object must not go before its thread does.
Worker &sender = *new Worker;
Worker &reader = *new Worker;

// What the game-over screen looks at, written by the sender.
std::mutex line_mutex;
std::uint64_t last_game = 0;  // the game the line is for
std::string line_of_last_game;
bool line_changed = false;

std::mutex day_mutex;
BoardDayView day_view;

bool run_ending()
{
    return stopping.load();
}

LockWait job_lock_wait()
{
    // Between frames nobody waits for this thread; at the run's end it
    // holds the end up only as long as the end allows.
    return run_ending() ? lock_wait_for(stop_lock_seconds.load())
                        : lock_wait_for(LOCK_WAIT_SECONDS, run_ending);
}

void set_line(std::uint64_t game, const std::string &line)
{
    std::lock_guard<std::mutex> lock(line_mutex);
    if (game != last_game)
        return;
    line_of_last_game = line;
    line_changed = true;
}

// The waiting games sent; the answered ones taken out. The outcome of
// WANTED (when given) is returned, NOT_SENT when it was not among them.
SentGame send_all_waiting(const ReplayGame *wanted)
{
    SentGame mine;
    std::vector<ReplayGame> games;
    const std::string problem = read_waiting_games(waiting_path, games);
    if (!problem.empty())
        std::fprintf(stderr, "vorlen: warning: cannot read %s: the file %s\n", waiting_path.c_str(),
                     problem.c_str());
    std::string wanted_bytes;
    if (wanted) {
        append_game_bytes(wanted_bytes, *wanted, REPLAY_VERSION);
        bool there = false;
        for (const ReplayGame &g : games) {
            std::string b;
            append_game_bytes(b, g, REPLAY_VERSION);
            there = there || b == wanted_bytes;
        }
        // Sent all the same when the waiting file could not take it.
        if (!there)
            games.push_back(*wanted);
    }
    if (games.empty() || run_ending()) {
        mine.sentence = "the run ended before it was sent";
        return mine;
    }
    const std::vector<SentGame> sent = send_games(board, games);
    std::vector<ReplayGame> answered;
    std::string not_sent_why;
    std::size_t not_sent = 0;
    for (std::size_t i = 0; i < games.size(); ++i) {
        std::string b;
        if (wanted)
            append_game_bytes(b, games[i], REPLAY_VERSION);
        if (wanted && b == wanted_bytes)
            mine = sent[i];
        if (sent[i].outcome == SendOutcome::NOT_SENT) {
            ++not_sent;
            not_sent_why = sent[i].sentence;
        } else {
            answered.push_back(games[i]);
        }
    }
    if (not_sent > 0)
        std::fprintf(stderr, "vorlen: board: %zu game%s not sent yet: %s\n", not_sent,
                     not_sent == 1 ? "" : "s", not_sent_why.c_str());
    const std::string dropped = drop_waiting_games(waiting_path, answered, job_lock_wait());
    if (!dropped.empty())
        std::fprintf(stderr, "vorlen: warning: %s: %s\n", waiting_path.c_str(), dropped.c_str());
    return mine;
}

}  // namespace

void start_board_client(const BoardLink &link, const std::string &path)
{
    if (started)
        return;
    board = link;
    board.stop = &stopping;
    waiting_path = path;
    stopping = false;
    started = true;
    sender.start();
    reader.start();
}

bool board_client_started()
{
    return started;
}

void stop_board_client(double seconds)
{
    if (!started)
        return;
    stop_lock_seconds = seconds;
    stopping = true;
    sender.finish();
    reader.finish();
    started = false;
}

void send_waiting_games()
{
    if (!started || waiting_path.empty())
        return;
    sender.hand([] { send_all_waiting(nullptr); });
}

void send_finished_game(const ReplayGame &game)
{
    if (!started)
        return;
    std::uint64_t number;
    {
        std::lock_guard<std::mutex> lock(line_mutex);
        number = ++last_game;
        line_of_last_game.clear();
        line_changed = true;
    }
    sender.hand([game, number] {
        if (!waiting_path.empty()) {
            const std::string problem = add_waiting_game(waiting_path, game, job_lock_wait());
            if (!problem.empty())
                std::fprintf(stderr, "vorlen: warning: cannot keep the game for the board in %s: %s\n",
                             waiting_path.c_str(), problem.c_str());
        }
        const SentGame sent = send_all_waiting(&game);
        set_line(number, board_line(sent));
    });
}

bool board_line_changed(std::string &line)
{
    std::lock_guard<std::mutex> lock(line_mutex);
    if (!line_changed)
        return false;
    line_changed = false;
    line = line_of_last_game;
    return true;
}

void forget_board_line()
{
    std::lock_guard<std::mutex> lock(line_mutex);
    ++last_game;
    line_of_last_game.clear();
    line_changed = true;
}

void ask_board_day(std::uint32_t day)
{
    if (!started)
        return;
    {
        std::lock_guard<std::mutex> lock(day_mutex);
        day_view = BoardDayView();
        day_view.state = BoardDayState::ASKING;
        day_view.day = day;
    }
    reader.hand([day] {
        const DayTableRead read = read_board_day(board, day);
        std::lock_guard<std::mutex> lock(day_mutex);
        if (day_view.day != day)
            return;
        day_view.state = read.ok ? BoardDayState::SHOWN : BoardDayState::NOT_REACHABLE;
        day_view.table = read.table;
    });
}

BoardDayView board_day_now()
{
    std::lock_guard<std::mutex> lock(day_mutex);
    return day_view;
}
