/*
 * Advances a clip's clock by the frame time and, at its length, wraps or stops it before
 * loopPointReached is raised.
 */
#include "engine/video/VideoPlayer.hpp"

#include <cmath>

namespace orv {

void VideoPlayer::Start() {
    if (playOnAwake) Play();
}

void VideoPlayer::Update(float dt) {
    if (!playing_) return;
    time_ += dt;
    if (time_ < length) return;
    if (isLooping && length > 0.0f) {
        time_ = std::fmod(time_, static_cast<double>(length));
    } else {
        time_ = length;
        playing_ = false;
    }
    loopPointReached.Invoke();
}

}  // namespace orv
