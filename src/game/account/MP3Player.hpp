#pragma once
// Plays the backend's latest spoken clip once, when it starts.
#include "engine/Component.hpp"
#include "engine/Handle.hpp"
#include "engine/audio/AudioSource.hpp"
#include "game/account/BackendOwner.hpp"

namespace orv {

class MP3Player final : public Component, public BackendOwner {
public:
    /// The voice player; set in the scene.
    Handle<AudioSource> audioSource;

    void Start() override;

    Component& routineOwner() override { return *this; }
    void UpdateMessage(const std::string&) override {}
    AudioSource* VoiceSource() override { return audioSource.Get(); }
};

}  // namespace orv
