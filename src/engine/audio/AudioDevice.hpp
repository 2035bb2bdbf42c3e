#pragma once
// The sound output behind the audio models. The models keep the play state themselves, so a
// silent device (headless runs, tests, no sound card) changes nothing the game can observe.
#include <cstdint>

#include "engine/audio/AudioClip.hpp"

namespace orv {

class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    /// Starts (or restarts) voice `voice` with `clip`.
    virtual void Play(std::uint64_t voice, const AudioClipRef& clip, bool loop, float volume) = 0;
    virtual void Stop(std::uint64_t voice) = 0;
    virtual void SetVolume(std::uint64_t voice, float volume) = 0;
    /// Fire-and-forget sound.
    virtual void PlayOneShot(const AudioClipRef& clip, float volume) = 0;
    /// Master volume, 0 to 1.
    virtual void SetListenerVolume(float volume) = 0;
    /// Silences every voice, and those started later, until unpaused; or lets them play on.
    virtual void SetPaused(bool /*paused*/) {}
    /// Once a frame, to let the device retire finished voices.
    virtual void Update() {}
};

class SilentAudioDevice final : public AudioDevice {
public:
    void Play(std::uint64_t, const AudioClipRef&, bool, float) override {}
    void Stop(std::uint64_t) override {}
    void SetVolume(std::uint64_t, float) override {}
    void PlayOneShot(const AudioClipRef&, float) override {}
    void SetListenerVolume(float) override {}
};

}  // namespace orv
