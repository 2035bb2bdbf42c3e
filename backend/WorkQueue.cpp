/*
 * Runs posted tasks on a fixed set of threads that share one bounded deque; one mutex guards the
 * deque and the stop flag. Posting wakes one waiting thread. Stopping discards what is still
 * queued and joins the threads, so a task must not call it on its own queue.
 */
#include "backend/WorkQueue.hpp"

#include <algorithm>

namespace orv {

WorkQueue::WorkQueue(int threads, std::size_t capacity)
    : capacity_(std::max<std::size_t>(1, capacity)) {
    for (int i = 0; i < std::max(1, threads); ++i) threads_.emplace_back([this] { Run(); });
}

WorkQueue::~WorkQueue() {
    Stop();
}

bool WorkQueue::Post(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ || tasks_.size() >= capacity_) return false;
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
    return true;
}

void WorkQueue::Stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(tasks_);
    }
    ready_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    threads_.clear();
    dropped.clear();  // outside the lock: a task's destructor may answer its request
}

void WorkQueue::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (stopping_) return;
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        // Destroys the callable and its captures while the lock is released; otherwise that would
        // happen at the end of the iteration with the lock held.
        task = nullptr;
        lock.lock();
    }
}

}  // namespace orv
