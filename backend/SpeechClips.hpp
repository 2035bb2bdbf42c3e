#pragma once
// The latest spoken clip of each client. The game fetches one fixed address right after
// posting its text; keeping a clip per client (session, else address) means two players
// speaking at once each hear their own text.
#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace orv {

class AccountStore;

class SpeechClips {
public:
    using Clock = std::chrono::steady_clock;
    using Clip = std::shared_ptr<const std::string>;

    /// Keeps at most `capacity` clips holding at most `maxBytes` together (the least
    /// recently used go first); a clip unused for `lifetime` is dropped.
    SpeechClips(std::size_t capacity, std::size_t maxBytes, std::chrono::seconds lifetime);

    /// Keeps the clips in `store` when it shares them between backend processes, so that the
    /// fetch may reach another process than the post did.
    void ShareThrough(AccountStore& store);

    void Put(const std::string& client, std::string mp3, Clock::time_point now = Clock::now());
    /// The client's latest clip, or null.
    [[nodiscard]] Clip Get(const std::string& client, Clock::time_point now = Clock::now());

private:
    struct Entry {
        Clip clip;
        Clock::time_point lastUse;
    };
    void EvictOldest();

    AccountStore* shared_ = nullptr;
    std::size_t capacity_;
    std::size_t maxBytes_;
    std::size_t bytes_ = 0;
    std::chrono::seconds lifetime_;
    std::mutex mutex_;
    std::unordered_map<std::string, Entry> clips_;
};

}  // namespace orv
