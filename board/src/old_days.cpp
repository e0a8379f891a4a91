// SPDX-License-Identifier: MIT
#include "old_days.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "rules/daily_challenge.h"

// A day passes in 24 of these: a new day is thinned within the hour.
constexpr auto BETWEEN_THINNINGS = std::chrono::hours(1);

// With keep_days at 0 or below no thread starts and nothing is dropped.
OldDays::OldDays(const BoardOptions &options, Storage &storage) : options_(options), storage_(storage)
{
    if (options.keep_days > 0)
        thread_ = std::thread([this] { run(); });
}

// The flag is set under the mutex so that run cannot miss it between its check and its wait; join
// then lets a drop under way finish.
OldDays::~OldDays()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void OldDays::run()
{
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // Released during the database work, so the destructor can set the flag meanwhile.
        lock.unlock();
        const std::int64_t now = options_.fixed_clock ? options_.now : (std::int64_t)std::time(nullptr);
        // With keep_days 30 on 31 January, this is 1 January.
        const std::uint32_t before =
            day_from_days_since_1970(days_since_1970(utc_day_of(now)) - options_.keep_days);
        const Read<std::uint64_t> dropped = storage_.drop_old_games(before);
        if (!dropped.ok)
            std::fprintf(stderr, "<3>vorlen-board: cannot drop the games of old days: %s\n", dropped.problem.c_str());
        else if (dropped.value > 0)
            std::fprintf(stderr, "<6>vorlen-board: dropped %llu games of the days before %s, each name's best kept\n",
                         (unsigned long long)dropped.value, challenge_day_text(before).c_str());
        lock.lock();
        // Sleeps up to an hour but ends at once on stopping; a failed drop is tried again on the
        // next round.
        stop_.wait_for(lock, BETWEEN_THINNINGS, [this] { return stopping_; });
    }
}
