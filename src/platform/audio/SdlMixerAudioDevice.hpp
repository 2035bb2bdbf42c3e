#pragma once
// Sound output through SDL_mixer. Each clip is converted once to the device's format and kept
// as a chunk; voices (an AudioSource's serial) map to mixer channels, and a channel is only
// halted on behalf of the voice that started the sound playing there.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioDevice.hpp"

struct Mix_Chunk;

namespace orv {

class Log;

class SdlMixerAudioDevice final : public AudioDevice {
public:
    static constexpr int kChannels = 32;

    /// Opens the default output; when none opens, SDL's dummy driver (silent, same timing)
    /// with a warning in `log`. Check isOpen() for total failure.
    explicit SdlMixerAudioDevice(Log& log);
    ~SdlMixerAudioDevice() override;
    SdlMixerAudioDevice(const SdlMixerAudioDevice&) = delete;
    SdlMixerAudioDevice& operator=(const SdlMixerAudioDevice&) = delete;

    bool isOpen() const { return open_; }
    /// The SDL audio driver in use ("pulseaudio", "alsa", "dummy", ...).
    const std::string& driverName() const { return driver_; }
    /// True while the mixer channel of `voice` plays that voice's sound.
    bool IsVoicePlaying(std::uint64_t voice) const;
    /// True while the mixer channel of `voice` is held by a pause.
    bool IsVoicePaused(std::uint64_t voice) const;

    void Play(std::uint64_t voice, const AudioClipRef& clip, bool loop, float volume) override;
    void Stop(std::uint64_t voice) override;
    void SetVolume(std::uint64_t voice, float volume) override;
    void PlayOneShot(const AudioClipRef& clip, float volume) override;
    /// Pauses every channel (SDL_mixer keeps their place); one-shots asked for meanwhile are
    /// dropped, looping voices start paused.
    void SetPaused(bool paused) override;
    void SetListenerVolume(float volume) override;
    void Update() override;

private:
    bool OpenMixer();
    Mix_Chunk* ChunkFor(const AudioClipRef& clip);

    struct CachedChunk {
        AudioClipRef clip;  // keeps the key's address from being reused
        Mix_Chunk* chunk = nullptr;
        std::vector<std::uint8_t> pcm;  // the converted samples the chunk points into
    };
    Log& log_;
    bool open_ = false;
    bool paused_ = false;
    std::string driver_;
    int deviceRate_ = 0;
    std::uint16_t deviceFormat_ = 0;
    int deviceChannels_ = 0;
    std::unordered_map<const AudioClip*, std::unique_ptr<CachedChunk>> chunks_;
    std::unordered_map<std::uint64_t, int> voiceChannel_;
    std::vector<std::uint64_t> channelOwner_;  // voice that owns each channel; 0 for one-shots
};

}  // namespace orv
