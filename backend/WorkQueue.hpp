#pragma once
// A fixed set of threads running queued tasks in order, with a bounded queue: a task that
// does not fit is refused at once rather than left to wait behind an unbounded backlog.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orv {

class WorkQueue {
public:
    WorkQueue(int threads, std::size_t capacity);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    /// Queues `task`; false (the task dropped) when the queue is full or stopped.
    [[nodiscard]] bool Post(std::function<void()> task);
    /// Lets running tasks finish, drops the queued ones and joins the threads. Idempotent.
    void Stop();

private:
    void Run();

    std::size_t capacity_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace orv
