/*
 * Tracks playback by the clock rather than by asking the device: Play stamps the start time, and
 * isPlaying and time work from the seconds elapsed since. Device calls pass serial() as the voice,
 * so a second Play restarts the source's one voice.
 */
#include "engine/audio/AudioSource.hpp"

#include <algorithm>
#include <cmath>

#include "engine/Runtime.hpp"

namespace orv {

double AudioSource::Now() const {
    return runtime().time().unscaledTime;
}

void AudioSource::SetVolume(float v) {
    volume_ = std::clamp(v, 0.0f, 1.0f);
    if (playing_) runtime().audio().device().SetVolume(serial(), volume_);
}

void AudioSource::Play() {
    if (!clip) return;
    playing_ = true;
    startedAt_ = Now();
    ++playCount_;
    runtime().audio().device().Play(serial(), clip, loop, volume_);
}

void AudioSource::Stop() {
    if (!playing_) return;
    playing_ = false;
    runtime().audio().device().Stop(serial());
}

void AudioSource::PlayOneShot(const AudioClipRef& c, float volumeScale) {
    if (!c) return;
    ++playCount_;
    lastOneShot_ = c;
    runtime().audio().device().PlayOneShot(c, std::clamp(volume_ * volumeScale, 0.0f, 1.0f));
}

bool AudioSource::isPlaying() const {
    if (!playing_ || !clip) return false;
    if (loop) return true;
    // Running out does not clear playing_, so a later Stop still reaches the device.
    return Now() - startedAt_ < static_cast<double>(clip->length());
}

float AudioSource::time() const {
    if (!isPlaying()) return 0.0f;
    const double elapsed = Now() - startedAt_;
    const double len = clip->length();
    // A 2 s loop read 5 s after its start gives 1 s; the len check keeps an empty clip out of
    // fmod.
    return static_cast<float>(loop && len > 0 ? std::fmod(elapsed, len) : elapsed);
}

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() {
    Stop();
}

void AudioSource::OnDestroy() {
    Stop();
}

}  // namespace orv
