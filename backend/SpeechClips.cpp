/*
 * Keeps one MP3 per client, either in process memory or, after ShareThrough with a shared store,
 * in that store. In memory, Put and Get work on one map under a mutex, and bytes_ must equal the
 * summed size of the clips in it, so each removal subtracts the clip's size before erasing the
 * entry.
 */
#include "backend/SpeechClips.hpp"

#include <algorithm>

#include "backend/AccountStore.hpp"

namespace orv {

SpeechClips::SpeechClips(std::size_t capacity, std::size_t maxBytes, std::chrono::seconds lifetime)
    : capacity_(std::max<std::size_t>(1, capacity)), maxBytes_(maxBytes), lifetime_(lifetime) {}

// Scans the whole map for the smallest lastUse. The caller must hold mutex_.
void SpeechClips::EvictOldest() {
    auto oldest = std::min_element(clips_.begin(), clips_.end(), [](const auto& a, const auto& b) {
        return a.second.lastUse < b.second.lastUse;
    });
    if (oldest == clips_.end()) return;
    bytes_ -= oldest->second.clip->size();
    clips_.erase(oldest);
}

void SpeechClips::ShareThrough(AccountStore& store) {
    if (store.Shared()) shared_ = &store;
}

void SpeechClips::Put(const std::string& client, std::string mp3, Clock::time_point now) {
    if (shared_) {
        (void)shared_->PutSpeechClip(client, mp3, lifetime_.count(), capacity_);
        return;
    }
    auto clip = std::make_shared<const std::string>(std::move(mp3));
    std::lock_guard lock(mutex_);
    // The client's previous clip goes first, so that neither its slot nor its bytes count against
    // the limits and push out someone else's clip.
    if (auto it = clips_.find(client); it != clips_.end()) {
        bytes_ -= it->second.clip->size();
        clips_.erase(it);
    }
    std::erase_if(clips_, [&](const auto& e) {
        if (now - e.second.lastUse <= lifetime_) return false;
        bytes_ -= e.second.clip->size();
        return true;
    });
    // With a limit of 100 bytes, 70 held and a new clip of 40, clips go until at most 60 bytes
    // remain. The loop also ends when nothing is left to evict.
    while (!clips_.empty() && (clips_.size() >= capacity_ || bytes_ + clip->size() > maxBytes_))
        EvictOldest();
    // Counted before the next line moves the pointer out of clip.
    bytes_ += clip->size();
    clips_[client] = Entry{std::move(clip), now};
}

SpeechClips::Clip SpeechClips::Get(const std::string& client, Clock::time_point now) {
    if (shared_) {
        auto clip = shared_->GetSpeechClip(client, lifetime_.count());
        return clip ? std::make_shared<const std::string>(std::move(*clip)) : nullptr;
    }
    std::lock_guard lock(mutex_);
    auto it = clips_.find(client);
    if (it == clips_.end()) return nullptr;
    if (now - it->second.lastUse > lifetime_) {
        bytes_ -= it->second.clip->size();
        clips_.erase(it);
        return nullptr;
    }
    // A fetch counts as use and restarts the lifetime. The returned shared pointer keeps the data
    // alive even if the entry is evicted while the caller is sending it.
    it->second.lastUse = now;
    return it->second.clip;
}

}  // namespace orv
