// SPDX-License-Identifier: MIT
#pragma once
// --keep-days: the games of the days more than N days old dropped but each
// name's best of each day, at start and then every hour, on a thread of
// its own beside the board's (storage.h, drop_old_games). Uploads are only
// taken for today and yesterday, so a thinned day never changes again.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "board_options.h"
#include "storage.h"

class OldDays {
public:
    // Starts the thread when the options keep fewer than every day.
    OldDays(const BoardOptions &options, Storage &storage);
    // Stops it, waiting for a thinning under way to end its step.
    ~OldDays();
    OldDays(const OldDays &) = delete;
    OldDays &operator=(const OldDays &) = delete;

private:
    void run();
    const BoardOptions &options_;
    Storage &storage_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::thread thread_;
};
