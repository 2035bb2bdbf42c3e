/*
 * Submitted saves wait in one queue under a mutex, and each committer thread loops taking a batch,
 * writing it through the store with the mutex released, then running the callbacks. The set of
 * in-flight player names, guarded by the same mutex, stops two threads from holding one player's
 * saves at once, which keeps them in order.
 */
#include "backend/SaveCommitter.hpp"

#include <algorithm>

namespace orv {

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
    // Reached only after stopping began; the callback runs on the caller's thread, with the mutex
    // already released.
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
    threads_.clear();
}

// The oldest waiting saves, up to a batch, skipping the players another committer holds.
std::vector<SaveCommitter::Pending> SaveCommitter::TakeBatch() {
    std::vector<Pending> batch, kept;
    std::unordered_set<std::string> mine;
    for (Pending& p : queue_) {
        const std::string& player = p.item.playerName;
        // A player already in this batch may appear again: with a limit of 2, A1 A2 B1 yields A1
        // A2 and keeps B1.
        const bool elsewhere = inFlight_.contains(player) && !mine.contains(player);
        if (elsewhere || batch.size() >= maxBatch_) {
            kept.push_back(std::move(p));
            continue;
        }
        if (mine.insert(player).second) inFlight_.insert(player);
        batch.push_back(std::move(p));
    }
    queue_ = std::move(kept);
    return batch;
}

void SaveCommitter::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        std::vector<Pending> batch = TakeBatch();
        if (batch.empty()) {
            // While stopping, leftover saves belong to players in flight elsewhere, so wait for
            // their release rather than exit.
            if (stopping_ && queue_.empty()) return;  // nothing left to commit
            ready_.wait(lock);
            continue;
        }
        lock.unlock();
        std::vector<SaveItem> items;
        items.reserve(batch.size());
        for (auto& p : batch) items.push_back(std::move(p.item));
        const std::vector<SaveResult> results = store_.SaveProgressBatch(items);
        // Answered before the players are released, so a player's answers go out in order.
        for (std::size_t i = 0; i < batch.size(); ++i)
            batch[i].done(i < results.size() ? results[i] : SaveResult::Failed);
        lock.lock();
        // Names come from items because those in batch were moved out.
        for (const SaveItem& item : items) inFlight_.erase(item.playerName);
        ready_.notify_all();
    }
}

}  // namespace orv
