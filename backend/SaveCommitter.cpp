/*
 * Gathers progress saves in one vector and lets worker threads write them in batches through
 * AccountStore::SaveProgressBatch. Submit appends under the mutex and wakes a worker, Run takes a
 * batch, writes it with the mutex released and then calls each save's callback. Stop lets the
 * workers drain the queue before they exit.
 */
#include "backend/SaveCommitter.hpp"

#include <algorithm>

namespace orv {

// Zero or negative arguments are raised to one thread and one save per batch, since a batch limit
// of 0 would make Run loop without taking anything.
SaveCommitter::SaveCommitter(AccountStore& store, int committers, std::size_t maxBatch)
    : store_(store), maxBatch_(std::max<std::size_t>(1, maxBatch)) {
    for (int i = 0; i < std::max(1, committers); ++i) threads_.emplace_back([this] { Run(); });
}

SaveCommitter::~SaveCommitter() {
    Stop();
}

void SaveCommitter::Submit(std::string playerName, PlayerProgress progress, Done done) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back(
                {SaveItem{std::move(playerName), std::move(progress)}, std::move(done)});
            ready_.notify_one();
            return;
        }
    }
    // After Stop the callback runs here, on the caller's own thread, with the mutex already
    // released so that it may call back into this object.
    done(SaveResult::Failed);
}

void SaveCommitter::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (auto& t : threads_)
        if (t.joinable()) t.join();
    // With the vector empty, a second Stop, such as the destructor's, finds nothing to join.
    threads_.clear();
}

void SaveCommitter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, and nothing left to commit
        std::vector<Pending> batch;
        if (queue_.size() <= maxBatch_) {
            batch.swap(queue_);
        } else {
            // Takes the oldest saves first: with 1500 queued and a limit of 1024, this batch gets
            // 1024 and 476 stay for the next round.
            batch.assign(std::make_move_iterator(queue_.begin()),
                         std::make_move_iterator(queue_.begin() + static_cast<long>(maxBatch_)));
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(maxBatch_));
        }
        lock.unlock();
        std::vector<SaveItem> items;
        items.reserve(batch.size());
        for (auto& p : batch) items.push_back(std::move(p.item));
        const std::vector<SaveResult> results = store_.SaveProgressBatch(items);
        // Results are matched to callbacks by position; a store that returns too few leaves the
        // remainder answered as Failed.
        for (std::size_t i = 0; i < batch.size(); ++i)
            batch[i].done(i < results.size() ? results[i] : SaveResult::Failed);
        lock.lock();
    }
}

}  // namespace orv
