#pragma once
// The runtime's named sound clips and music (a service), filled by content at start-up.
// A clip may be registered as a generator that runs the first time the clip is asked for,
// so runtimes that never play music (tests, servers) never synthesise it.
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/audio/AudioClip.hpp"

namespace orv {

class AudioClipLibrary {
public:
    using Generator = std::function<AudioClipRef()>;

    /// Adds or replaces the clip under its name; a null clip is ignored.
    void Add(AudioClipRef clip) {
        if (!clip) return;
        generators_.erase(clip->name);
        clips_[clip->name] = std::move(clip);
    }
    /// Registers a clip made on first use.
    void AddGenerated(std::string name, Generator generator) {
        clips_.erase(name);
        generators_[std::move(name)] = std::move(generator);
    }
    /// The clip, or null.
    AudioClipRef Find(std::string_view name) const {
        if (auto it = clips_.find(name); it != clips_.end()) return it->second;
        auto gen = generators_.find(name);
        if (gen == generators_.end()) return nullptr;
        AudioClipRef clip = gen->second();
        generators_.erase(gen);
        if (clip) clips_[std::string(name)] = clip;
        return clip;
    }
    bool Contains(std::string_view name) const {
        return clips_.find(name) != clips_.end() || generators_.find(name) != generators_.end();
    }

private:
    mutable std::map<std::string, AudioClipRef, std::less<>> clips_;
    mutable std::map<std::string, Generator, std::less<>> generators_;
};

}  // namespace orv
