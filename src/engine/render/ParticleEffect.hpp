#pragma once
#include "core/Math.hpp"
#include "engine/Component.hpp"

namespace orv {

/// A particle effect that starts and stops; the platform draws its particles.
class ParticleEffect final : public Component {
public:
    bool playOnAwake = false;
    bool loop = false;
    float duration = 1.0f;       ///< seconds, for a non-looping effect
    float emissionRate = 40.0f;  ///< particles per second
    float startLifetime = 0.6f;
    float startSpeed = 4.0f;
    float startSize = 0.4f;
    Vec4 startColor{1.0f, 0.7f, 0.3f, 1.0f};

    void Play() {
        playing_ = true;
        startedAt_ = Now();
    }
    void Stop() { playing_ = false; }
    bool isPlaying() const { return playing_ && (loop || Now() - startedAt_ < duration); }
    /// Seconds since Play.
    float elapsed() const { return static_cast<float>(Now() - startedAt_); }

    void Awake() override {
        if (playOnAwake) Play();
    }

private:
    double Now() const;
    bool playing_ = false;
    double startedAt_ = 0.0;
};

}  // namespace orv
