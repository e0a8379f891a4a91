// SPDX-License-Identifier: MIT
#pragma once
// A fixed number of threads running what the HTTP side hands them, with at
// most `waiting` tasks queued. A task that finds the queue full is refused
// at once (the request is answered 503), so a flood costs the board
// neither memory nor a thread that waits.
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    WorkerPool(std::size_t workers, std::size_t waiting);
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;
    // False when `waiting` tasks are queued already (or the pool stopped).
    bool try_run(std::function<void()> task);
    // Drops what is queued, lets the running tasks end, ends the threads.
    void shutdown();

private:
    void work();
    std::size_t waiting_;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable has_task_;
    std::deque<std::function<void()>> tasks_;
    std::vector<std::thread> threads_;
};
