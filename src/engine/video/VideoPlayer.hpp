#pragma once
// A video player model: a clip of a given length that plays on game time and can be
// stopped. What it shows is up to its scene (a procedural film reads time()); the player
// only keeps the clock and says when playback reached the end.
#include "engine/Component.hpp"
#include "engine/Event.hpp"

namespace orv {

class VideoPlayer final : public Component {
public:
    /// Length of the clip in seconds.
    float length = 8.0f;
    bool playOnAwake = true;
    bool isLooping = false;
    /// Raised once when a non-looping clip reaches its end (and each time a looping one wraps).
    Event<> loopPointReached;

    void Play() { playing_ = true; }
    /// Stops playback and rewinds; a stopped player raises nothing more.
    void Stop() {
        playing_ = false;
        time_ = 0.0;
    }
    void Pause() { playing_ = false; }
    bool isPlaying() const { return playing_; }
    /// Seconds into the clip.
    double time() const { return time_; }

    void Start() override;
    void Update(float dt) override;

private:
    bool playing_ = false;
    double time_ = 0.0;
};

}  // namespace orv
