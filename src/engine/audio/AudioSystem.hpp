#pragma once
#include <memory>

#include "engine/audio/AudioDevice.hpp"

namespace orv {

/// A runtime's audio: the output device, the global listener volume and the decoder.
class AudioSystem {
public:
    AudioSystem() : device_(std::make_unique<SilentAudioDevice>()) {}

    AudioDevice& device() { return *device_; }
    void SetDevice(std::unique_ptr<AudioDevice> device);
    /// Null when no decoder is installed.
    AudioDecoder* decoder() const { return decoder_.get(); }
    void SetDecoder(std::unique_ptr<AudioDecoder> decoder) { decoder_ = std::move(decoder); }

    /// The global listener volume, clamped to [0, 1].
    float listenerVolume() const { return listenerVolume_; }
    void SetListenerVolume(float v);
    /// Silences the output (the app is in the background) or lets it play again. The sources
    /// keep their play state, so the sound carries on where it would have been.
    void SetPaused(bool paused);
    bool paused() const { return paused_; }

private:
    std::unique_ptr<AudioDevice> device_;
    std::unique_ptr<AudioDecoder> decoder_;
    float listenerVolume_ = 1.0f;
    bool paused_ = false;
};

}  // namespace orv
