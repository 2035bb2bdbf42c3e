/*
 * Keeps the listener volume and pause flag beside the device, so that a device installed later
 * starts with both.
 */
#include "engine/audio/AudioSystem.hpp"

#include <algorithm>

namespace orv {

void AudioSystem::SetDevice(std::unique_ptr<AudioDevice> device) {
    // A null argument installs the silent device, so device() still has an object to return.
    device_ = device ? std::move(device) : std::make_unique<SilentAudioDevice>();
    device_->SetListenerVolume(listenerVolume_);
    device_->SetPaused(paused_);
}

void AudioSystem::SetPaused(bool paused) {
    if (paused == paused_) return;
    paused_ = paused;
    device_->SetPaused(paused_);
}

void AudioSystem::SetListenerVolume(float v) {
    listenerVolume_ = std::clamp(v, 0.0f, 1.0f);
    device_->SetListenerVolume(listenerVolume_);
}

}  // namespace orv
