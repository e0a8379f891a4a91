// SPDX-License-Identifier: MIT
#pragma once
// The server's connections are served by a fixed number of threads, with
// at most `waiting` more connections queued for them. When the queue is
// full the accepting thread waits, so further connections stay in the
// kernel's listen queue instead of costing the board memory and threads.
#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool : public httplib::TaskQueue {
public:
    WorkerPool(std::size_t workers, std::size_t waiting);
    ~WorkerPool() override;
    void enqueue(std::function<void()> task) override;
    void shutdown() override;

private:
    void work();
    std::size_t waiting_;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable has_task_;
    std::condition_variable has_room_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
};
