#pragma once
// A sound emitter on a scene object. It tracks its own play state against the runtime's
// clock, so isPlaying() turns false when a non-looping clip has run its length, with or
// without a sound card.
#include "engine/Component.hpp"
#include "engine/audio/AudioClip.hpp"

namespace orv {

class AudioSource final : public Component {
public:
    AudioClipRef clip;
    bool loop = false;
    bool playOnAwake = false;

    float volume() const { return volume_; }
    /// Clamped to [0, 1]; applies to a playing sound at once.
    void SetVolume(float v);

    void Play();
    void Stop();
    /// Plays `c` once without interrupting the current clip.
    void PlayOneShot(const AudioClipRef& c, float volumeScale = 1.0f);
    bool isPlaying() const;
    /// Seconds into the current clip.
    float time() const;
    /// Number of times Play or PlayOneShot started a sound (what tests and reports look at).
    int playCount() const { return playCount_; }
    /// The clip most recently started by PlayOneShot, if any.
    const AudioClipRef& lastOneShot() const { return lastOneShot_; }

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    double Now() const;
    float volume_ = 1.0f;
    bool playing_ = false;
    double startedAt_ = 0.0;
    int playCount_ = 0;
    AudioClipRef lastOneShot_;
};

}  // namespace orv
