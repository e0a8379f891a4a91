// SPDX-License-Identifier: MIT
#include "worker_pool.h"

// Runs queued tasks on a fixed set of threads, oldest first. Callers of enqueue block while the
// queue is full, and shutdown, which the destructor also calls, lets the workers empty the queue
// before joining them.
WorkerPool::WorkerPool(std::size_t workers, std::size_t waiting) : waiting_(waiting)
{
    for (std::size_t i = 0; i < workers; ++i)
        threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    shutdown();
}

void WorkerPool::enqueue(std::function<void()> task)
{
    std::unique_lock<std::mutex> lock(mutex_);
    has_room_.wait(lock, [this] { return tasks_.size() < waiting_ || stopping_; });
    tasks_.push_back(std::move(task));
    has_task_.notify_one();
}

// Runs what is queued, then ends the threads.
void WorkerPool::shutdown()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ && threads_.empty())
            return;
        stopping_ = true;
    }
    has_task_.notify_all();
    has_room_.notify_all();
    // Joined without the mutex, which the workers need to drain the queue.
    for (std::thread &thread : threads_)
        thread.join();
    threads_.clear();
}

void WorkerPool::work()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            has_task_.wait(lock, [this] { return !tasks_.empty() || stopping_; });
            // Waking to an empty queue means stopping; tasks still queued are run first.
            if (tasks_.empty())
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
            has_room_.notify_one();
        }
        // Run unlocked, so other workers and enqueue can proceed meanwhile.
        task();
    }
}
