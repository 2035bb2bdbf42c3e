#include "backend/SpeechClips.hpp"

#include <algorithm>

namespace orv {

SpeechClips::SpeechClips(std::size_t capacity, std::chrono::seconds lifetime)
    : capacity_(std::max<std::size_t>(1, capacity)), lifetime_(lifetime) {}

void SpeechClips::Put(const std::string& client, std::string mp3, Clock::time_point now) {
    auto clip = std::make_shared<const std::string>(std::move(mp3));
    std::lock_guard lock(mutex_);
    if (clips_.size() >= capacity_ && !clips_.contains(client)) {
        std::erase_if(clips_, [&](const auto& e) { return now - e.second.lastUse > lifetime_; });
        if (clips_.size() >= capacity_) {
            auto oldest = std::min_element(
                clips_.begin(), clips_.end(),
                [](const auto& a, const auto& b) { return a.second.lastUse < b.second.lastUse; });
            clips_.erase(oldest);
        }
    }
    clips_[client] = Entry{std::move(clip), now};
}

SpeechClips::Clip SpeechClips::Get(const std::string& client, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    auto it = clips_.find(client);
    if (it == clips_.end()) return nullptr;
    if (now - it->second.lastUse > lifetime_) {
        clips_.erase(it);
        return nullptr;
    }
    it->second.lastUse = now;
    return it->second.clip;
}

}  // namespace orv
