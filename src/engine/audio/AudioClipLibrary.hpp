#pragma once
// The runtime's named sound clips and music (a service), filled by content at start-up.
#include <map>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.hpp"

namespace orv {

class AudioClipLibrary {
public:
    /// Adds or replaces the clip under its name; a null clip is ignored.
    void Add(AudioClipRef clip) {
        if (clip) clips_[clip->name] = std::move(clip);
    }
    /// The clip, or null.
    AudioClipRef Find(std::string_view name) const {
        auto it = clips_.find(name);
        return it == clips_.end() ? nullptr : it->second;
    }
    const std::map<std::string, AudioClipRef, std::less<>>& clips() const { return clips_; }

private:
    std::map<std::string, AudioClipRef, std::less<>> clips_;
};

}  // namespace orv
