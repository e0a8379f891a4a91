// SPDX-License-Identifier: MIT
#include "worker_pool.h"

// Tasks pass from try_run through one mutex-guarded queue to the threads looping in work, which
// run them outside the lock; shutdown sets the flag that ends those loops and joins the threads.
WorkerPool::WorkerPool(std::size_t workers, std::size_t waiting) : waiting_(waiting)
{
    for (std::size_t i = 0; i < workers; ++i)
        threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    shutdown();
}

bool WorkerPool::try_run(std::function<void()> task)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || tasks_.size() >= waiting_)
            return false;
        tasks_.push_back(std::move(task));
    }
    has_task_.notify_one();
    return true;
}

void WorkerPool::shutdown()
{
    // Declared outside the lock's block, so the dropped tasks are destroyed after the mutex is
    // released.
    std::deque<std::function<void()>> dropped;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        dropped.swap(tasks_);
    }
    has_task_.notify_all();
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
            // Tested before the queue, so stopping wins over waiting tasks.
            if (stopping_)
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}
