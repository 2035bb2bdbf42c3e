/*
 * Plays clips through SDL_mixer and keeps track of which voice holds which channel. Play converts
 * a clip through ChunkFor, starts it on a free channel and records the pair in both voiceChannel_
 * and channelOwner_. A voice counts as holding its channel only while both tables agree, so a
 * stale entry cannot touch a sound that took the channel over. Update should run regularly to drop
 * entries of finished sounds. The cached chunks live until the destructor.
 */
#include "platform/audio/SdlMixerAudioDevice.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Log.hpp"

namespace orv {

namespace {
// Maps 0..1 to SDL_mixer's 0..128 and clamps what lies outside: 0.5 gives 64, 1.7 gives 128.
int MixVolume(float v) {
    return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME));
}

extern "C" void IgnoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// ALSA's library writes its own lines to stderr ("ALSA lib confmisc.c ... cannot find card")
// while SDL probes for a device, before SDL can say in one line that there is none. SDL loads
// the library at run time; loading the same copy first and giving it a silent error handler
// keeps those lines off the console. The handle stays open: SDL may use the library later.
void QuietAlsaLibrary() {
    // Where the library is absent there is nothing to silence, so a failed load is simply ignored.
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_LOCAL);
    if (!alsa) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(&IgnoreAlsaMessage);
}
}  // namespace

SdlMixerAudioDevice::SdlMixerAudioDevice(Log& log) : log_(log) {
    // Must run before the audio subsystem starts, since that is when SDL probes the devices.
    QuietAlsaLibrary();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && OpenMixer()) {
        open_ = true;
    } else {
        // Copied at once, because the SDL calls below can replace the error text.
        const std::string reason = SDL_GetError();
        // The driver is chosen when the subsystem starts, so it has to be shut down before the
        // hint can take effect.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        // Override: a driver named in the environment must not keep the fallback from happening.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0 && OpenMixer()) {
            open_ = true;
            log_.Warning("No sound device could be opened (" + reason + "); sound is off");
        } else {
            log_.Warning(std::string("Sound could not start at all: ") + SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            // open_ stays false and channelOwner_ stays empty. ChunkFor then gives null, so no
            // voice is ever mapped and no lookup indexes the empty table.
            return;
        }
    }
    const char* driver = SDL_GetCurrentAudioDriver();
    driver_ = driver ? driver : "";
    int freq = 0, channels = 0;
    Uint16 format = 0;
    // The device may have been opened with other values than those requested; ChunkFor converts to
    // what is reported here.
    Mix_QuerySpec(&freq, &format, &channels);
    deviceRate_ = freq;
    deviceFormat_ = format;
    deviceChannels_ = channels;
    // The mixer's channel count and the size of channelOwner_ must stay equal, as channel numbers
    // index that table directly.
    Mix_AllocateChannels(kChannels);
    channelOwner_.assign(kChannels, 0);
}

bool SdlMixerAudioDevice::OpenMixer() {
    return Mix_OpenAudio(MIX_DEFAULT_FREQUENCY, MIX_DEFAULT_FORMAT, 2, 1024) == 0;
}

SdlMixerAudioDevice::~SdlMixerAudioDevice() {
    // After a failed start the constructor has already shut the audio subsystem down.
    if (!open_) return;
    // Playback has to stop before the chunks are freed, and the chunks have to go before the mixer
    // closes.
    Mix_HaltChannel(-1);
    for (auto& [key, cached] : chunks_) Mix_FreeChunk(cached->chunk);
    chunks_.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    // Shuts SDL down completely only when no other subsystem is still in use.
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// Returns the clip's chunk in the device's format, converting on first use. Null means there is
// nothing to play: no device, an empty or malformed clip, or a failed conversion.
Mix_Chunk* SdlMixerAudioDevice::ChunkFor(const AudioClipRef& clip) {
    if (!open_ || !clip || clip->samples.empty() || clip->sampleRate <= 0 || clip->channels <= 0 ||
        clip->channels > 8) {
        return nullptr;
    }
    // The key is the clip's address, not its contents, so samples changed after the first play
    // would not be heard.
    auto it = chunks_.find(clip.get());
    if (it != chunks_.end()) return it->second->chunk;

    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, static_cast<Uint8>(clip->channels), clip->sampleRate,
                          deviceFormat_, static_cast<Uint8>(deviceChannels_), deviceRate_) < 0) {
        log_.Warning("Sound \"" + clip->name + "\" cannot be converted: " + SDL_GetError());
        return nullptr;
    }
    auto cached = std::make_unique<CachedChunk>();
    const std::size_t srcBytes = clip->samples.size() * sizeof(std::int16_t);
    // SDL converts in place and may need more room than the source: 1000 bytes with a len_mult of
    // 2 get a 2000-byte buffer.
    cached->pcm.resize(srcBytes * static_cast<std::size_t>(std::max(cvt.len_mult, 1)));
    std::memcpy(cached->pcm.data(), clip->samples.data(), srcBytes);
    cvt.buf = cached->pcm.data();
    cvt.len = static_cast<int>(srcBytes);
    if (cvt.needed && SDL_ConvertAudio(&cvt) < 0) {
        log_.Warning("Sound \"" + clip->name + "\" cannot be converted: " + SDL_GetError());
        return nullptr;
    }
    // Trimmed to the real length before the chunk is made, because the chunk takes over this
    // pointer and size without copying.
    cached->pcm.resize(cvt.needed ? static_cast<std::size_t>(cvt.len_cvt) : srcBytes);
    cached->chunk = Mix_QuickLoad_RAW(cached->pcm.data(), static_cast<Uint32>(cached->pcm.size()));
    if (!cached->chunk) return nullptr;
    cached->clip = clip;
    Mix_Chunk* chunk = cached->chunk;
    // Only the unique_ptr moves; the CachedChunk and its samples stay where the chunk points.
    chunks_[clip.get()] = std::move(cached);
    return chunk;
}

bool SdlMixerAudioDevice::IsVoicePlaying(std::uint64_t voice) const {
    auto it = voiceChannel_.find(voice);
    if (it == voiceChannel_.end()) return false;
    // Mix_Playing also counts paused channels, so a paused voice still reports as playing.
    return channelOwner_[static_cast<std::size_t>(it->second)] == voice &&
           Mix_Playing(it->second) != 0;
}

void SdlMixerAudioDevice::Play(std::uint64_t voice, const AudioClipRef& clip, bool loop,
                               float volume) {
    // A voice has at most one sound, so starting a new one ends the old one, even if the new clip
    // turns out to be unplayable.
    Stop(voice);
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return;
    // Channel -1 asks for the first free one; a loop count of -1 repeats without end.
    const int channel = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (channel < 0 || channel >= kChannels) return;  // every channel busy: the sound is dropped
    // A channel keeps the volume of its previous sound, so it is set for each new one.
    Mix_Volume(channel, MixVolume(volume));
    if (paused_) Mix_Pause(channel);  // it carries on when the app is back
    channelOwner_[static_cast<std::size_t>(channel)] = voice;
    voiceChannel_[voice] = channel;
}

// Halts the channel only if this voice still owns it, but forgets the mapping in either case. An
// unknown voice is ignored.
void SdlMixerAudioDevice::Stop(std::uint64_t voice) {
    auto it = voiceChannel_.find(voice);
    if (it == voiceChannel_.end()) return;
    const int channel = it->second;
    if (channelOwner_[static_cast<std::size_t>(channel)] == voice) {
        Mix_HaltChannel(channel);
        channelOwner_[static_cast<std::size_t>(channel)] = 0;
    }
    voiceChannel_.erase(it);
}

void SdlMixerAudioDevice::SetVolume(std::uint64_t voice, float volume) {
    auto it = voiceChannel_.find(voice);
    if (it != voiceChannel_.end() && channelOwner_[static_cast<std::size_t>(it->second)] == voice) {
        Mix_Volume(it->second, MixVolume(volume));
    }
}

void SdlMixerAudioDevice::PlayOneShot(const AudioClipRef& clip, float volume) {
    if (paused_) return;  // a moment's sound, not to be heard later
    Mix_Chunk* chunk = ChunkFor(clip);
    if (!chunk) return;
    const int channel = Mix_PlayChannel(-1, chunk, 0);
    if (channel < 0 || channel >= kChannels) return;
    Mix_Volume(channel, MixVolume(volume));
    // Owner 0 cuts the tie to an earlier voice. If voice 7 ended on channel 3 and a one-shot now
    // plays there, Stop(7) no longer halts it. Voice numbers must therefore not be 0.
    channelOwner_[static_cast<std::size_t>(channel)] = 0;
}

void SdlMixerAudioDevice::SetPaused(bool paused) {
    // Remembered even without a device, since Play and PlayOneShot consult it.
    paused_ = paused;
    if (!open_) return;
    if (paused)
        Mix_Pause(-1);
    else
        Mix_Resume(-1);
}

bool SdlMixerAudioDevice::IsVoicePaused(std::uint64_t voice) const {
    auto it = voiceChannel_.find(voice);
    if (it == voiceChannel_.end()) return false;
    return channelOwner_[static_cast<std::size_t>(it->second)] == voice &&
           Mix_Paused(it->second) != 0;
}

void SdlMixerAudioDevice::SetListenerVolume(float volume) {
    if (open_) Mix_MasterVolume(MixVolume(volume));
}

void SdlMixerAudioDevice::Update() {
    // Forget voices whose sound has ended, so their channel can serve others cleanly.
    for (auto it = voiceChannel_.begin(); it != voiceChannel_.end();) {
        const int channel = it->second;
        // An entry goes when another sound has taken the channel or when its own has ended. Paused
        // channels still count as playing, so a pause loses no voices.
        if (channelOwner_[static_cast<std::size_t>(channel)] != it->first ||
            !Mix_Playing(channel)) {
            // Clears the owner only if it is still this voice; otherwise the new owner's record
            // would be wiped.
            if (channelOwner_[static_cast<std::size_t>(channel)] == it->first) {
                channelOwner_[static_cast<std::size_t>(channel)] = 0;
            }
            // erase returns the next entry, so the loop advances in just one of the two branches.
            it = voiceChannel_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace orv
