#pragma once
// Group commit for progress saves: saves from every connection queue here and a committer
// thread writes all that are waiting in one transaction, then answers each. A request
// thread never waits for the disk, and one flush serves every save that arrived during the
// previous one. A save is answered only once its transaction has committed. Saves of one
// player are committed and answered in the order they arrived: while one committer holds a
// player's save, that player's later saves wait for the next batch.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "backend/AccountStore.hpp"

namespace orv {

class SaveCommitter {
public:
    using Done = std::function<void(SaveResult)>;

    /// `committers` threads take turns (one is right for SQLite; a few let PostgreSQL
    /// overlap one batch's flush with the next batch's writes). A batch holds at most
    /// `maxBatch` saves.
    SaveCommitter(AccountStore& store, int committers, std::size_t maxBatch = 1024);
    ~SaveCommitter();
    SaveCommitter(const SaveCommitter&) = delete;
    SaveCommitter& operator=(const SaveCommitter&) = delete;

    /// Queues a save; `done` runs on a committer thread once it is durable (or failed).
    void Submit(std::string playerName, PlayerProgress progress, Done done);
    /// Commits what is queued, then joins the threads. Idempotent.
    void Stop();

private:
    struct Pending {
        SaveItem item;
        Done done;
    };
    void Run();
    std::vector<Pending> TakeBatch();

    AccountStore& store_;
    std::size_t maxBatch_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Pending> queue_;
    std::unordered_set<std::string> inFlight_;  ///< players in a batch being committed
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace orv
