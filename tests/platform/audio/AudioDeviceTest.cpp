// SDL_mixer output on the dummy driver, MP3 decoding from memory, and the procedural sounds.
#include <SDL.h>
#include <gtest/gtest.h>
#include <lame.h>

#include <cstdlib>

#include <cmath>
#include <cstdint>
#include <vector>

#include "content/Content.hpp"
#include "content/assets/AssetNames.hpp"
#include "engine/Runtime.hpp"
#include "engine/audio/AudioClipLibrary.hpp"
#include "engine/audio/AudioSource.hpp"
#include "platform/audio/Mpg123AudioDecoder.hpp"
#include "platform/audio/SdlMixerAudioDevice.hpp"

namespace orv {
namespace {

// A tone encoded to MP3 in memory with LAME, as the backend's speech arrives.
std::vector<std::uint8_t> EncodeToneMp3(double seconds, int rate) {
    // Sample count is duration times rate: 0.5 s at 22050 Hz gives 11025 samples.
    std::vector<short> pcm(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        // A 440 Hz sine with a peak of 12000, well inside the 16-bit limit of 32767, so the cast
        // cannot overflow.
        pcm[i] = static_cast<short>(
            12000.0 * std::sin(2.0 * 3.14159265 * 440.0 * static_cast<double>(i) / rate));
    }
    lame_global_flags* lame = lame_init();
    lame_set_in_samplerate(lame, rate);
    lame_set_out_samplerate(lame, rate);
    lame_set_num_channels(lame, 1);
    lame_set_mode(lame, MONO);
    lame_set_brate(lame, 64);
    // The tag would put an extra information frame at the head of the stream.
    lame_set_bWriteVbrTag(lame, 0);
    // The settings above take effect here, so they must come first. EXPECT is used because gtest's
    // ASSERT macros need a function that returns void.
    EXPECT_EQ(lame_init_params(lame), 0);
    // Room for LAME's worst case of 1.25 bytes a sample plus 7200. For 11025 samples that is 20981
    // bytes, far more than 64 kbit/s needs.
    std::vector<std::uint8_t> mp3(pcm.size() * 5 / 4 + 7200);
    int n = lame_encode_buffer(lame, pcm.data(), pcm.data(), static_cast<int>(pcm.size()),
                               mp3.data(), static_cast<int>(mp3.size()));
    EXPECT_GE(n, 0);
    // The encoder holds back its last samples until flushed. The tail goes right after the first n
    // bytes, and the buffer is then cut to n + tail.
    int tail = lame_encode_flush(lame, mp3.data() + n, static_cast<int>(mp3.size()) - n);
    EXPECT_GE(tail, 0);
    lame_close(lame);
    mp3.resize(static_cast<std::size_t>(n + tail));
    return mp3;
}

RuntimeOptions Quiet() {
    RuntimeOptions o;
    o.logToStderr = false;
    return o;
}

TEST(Mpg123AudioDecoder, DecodesAnMp3FromMemoryWithItsLength) {
    Mpg123AudioDecoder decoder;
    for (double seconds : {0.5, 2.0}) {
        std::string error;
        AudioClipRef clip = decoder.DecodeMp3(EncodeToneMp3(seconds, 22050), "speech", &error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->name, "speech");
        EXPECT_EQ(clip->sampleRate, 22050);
        EXPECT_EQ(clip->channels, 1);
        // Encoder delay and padding add a few frames of 1152 samples at most.
        EXPECT_GE(clip->length(), seconds - 0.01);
        EXPECT_LE(clip->length(), seconds + 0.15);
    }
}

TEST(Mpg123AudioDecoder, RefusesBytesThatAreNotMp3) {
    Mpg123AudioDecoder decoder;
    // Three kinds of bad input: nothing at all, a long run with no frame header in it, and a text
    // page in place of sound. Each must give null and also fill in the error.
    const std::vector<std::vector<std::uint8_t>> bad = {
        {},
        std::vector<std::uint8_t>(5000, 0x00),
        {'<', 'h', 't', 'm', 'l', '>', 'n', 'o', 'p', 'e'}};
    for (const auto& bytes : bad) {
        std::string error;
        EXPECT_EQ(decoder.DecodeMp3(bytes, "bad", &error), nullptr);
        EXPECT_FALSE(error.empty());
    }
}

TEST(SdlMixerAudioDevice, SourcePlaysOnTheDummyDriverThenStops) {
    Runtime runtime(Quiet());
    auto device = std::make_unique<SdlMixerAudioDevice>(runtime.log());
    // Ownership moves to the runtime's audio below, so this plain pointer is kept for the checks.
    // It stays valid while the runtime holds the device.
    SdlMixerAudioDevice* mixer = device.get();
    ASSERT_TRUE(mixer->isOpen());
    runtime.audio().SetDevice(std::move(device));
    runtime.audio().SetDecoder(std::make_unique<Mpg123AudioDecoder>());

    std::string error;
    AudioClipRef clip =
        runtime.audio().decoder()->DecodeMp3(EncodeToneMp3(1.0, 44100), "tone", &error);
    ASSERT_TRUE(clip) << error;
    GameObject& speaker = runtime.scene().CreateObject("Speaker");
    auto& source = speaker.AddComponent<AudioSource>();
    source.clip = clip;
    source.SetVolume(0.5f);
    runtime.audio().SetListenerVolume(0.8f);

    source.Play();
    runtime.Tick(0.02);
    EXPECT_TRUE(source.isPlaying());
    // The mixer knows a voice by the source's serial, so the source and the device are checked
    // separately for agreement.
    EXPECT_TRUE(mixer->IsVoicePlaying(source.serial()));
    source.Stop();
    runtime.Tick(0.02);
    EXPECT_FALSE(source.isPlaying());
    EXPECT_FALSE(mixer->IsVoicePlaying(source.serial()));

    // A one-shot never takes over the source's voice.
    source.loop = true;
    // Looping rules out the one-second clip simply ending, so a silent voice could only mean that
    // something else stopped it.
    source.Play();
    source.PlayOneShot(clip);
    runtime.Tick(0.02);
    // The serial is copied out because the source goes away with its object, and the mixer is
    // asked about that voice afterwards.
    const std::uint64_t voice = source.serial();
    EXPECT_TRUE(mixer->IsVoicePlaying(voice));
    // Nobody calls Stop here: destroying the object must silence its looping voice by itself.
    runtime.scene().Destroy(speaker);
    runtime.Tick(0.02);
    EXPECT_FALSE(mixer->IsVoicePlaying(voice));
}

TEST(SdlMixerAudioDevice, FallsBackToTheDummyDriverWithAWarning) {
    // A driver that cannot open stands for a machine without a sound card.
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    Runtime runtime(Quiet());
    auto capture = std::make_shared<CaptureLogSink>();
    // The sink has to be attached before the device is built, since the warning is logged during
    // construction.
    runtime.log().AddSink(capture);
    {
        // The inner scope closes the device before the driver settings are put back.
        SdlMixerAudioDevice device(runtime.log());
        EXPECT_TRUE(device.isOpen());
        EXPECT_EQ(device.driverName(), "dummy");
        EXPECT_TRUE(capture->Contains("sound is off"));
        // A tenth of a second of sound, 2205 samples at 22050 Hz. Nothing is asserted; the call
        // just has to work on the fallback driver.
        device.PlayOneShot(std::make_shared<AudioClip>(
                               AudioClip{"beep", 22050, 1, std::vector<std::int16_t>(2205, 1000)}),
                           1.0f);
    }
    // Hints and the environment variable outlive this test, so both are reset for the tests that
    // share the process.
    SDL_ResetHints();
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
}

TEST(ProceduralSounds, EveryNamedSoundIsMadeAndPlayable) {
    Runtime runtime(Quiet());
    RegisterContent(runtime);
    auto* library = runtime.Service<AudioClipLibrary>();
    ASSERT_NE(library, nullptr);
    auto device = std::make_unique<SdlMixerAudioDevice>(runtime.log());
    // Taken before the unique_ptr is moved from; the device itself stays where it is.
    SdlMixerAudioDevice& mixer = *device;
    runtime.audio().SetDevice(std::move(device));
    for (std::string_view name :
         {Sounds::kLaser, Sounds::kExplosion, Sounds::kHit, Sounds::kAlarm, Sounds::kLowEnergy,
          Sounds::kLowHealth, Sounds::kCoin, Sounds::kBoost, Sounds::kMenuMusic,
          Sounds::kBattleMusic, Sounds::kBattleStartVoice}) {
        AudioClipRef clip = library->Find(name);
        ASSERT_TRUE(clip) << name;
        EXPECT_GT(clip->length(), 0.1f) << name;
        EXPECT_LT(clip->length(), 20.0f) << name;
        int peak = 0;
        // Widened to int before taking the absolute value, so a sample of -32768 counts as 32768
        // instead of overflowing.
        for (std::int16_t s : clip->samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
        EXPECT_GT(peak, 8000) << name << " is nearly silent";
        // Voice 1 is reused for each sound, so it is stopped at the end of every pass.
        mixer.Play(1, clip, false, 1.0f);
        EXPECT_TRUE(mixer.IsVoicePlaying(1)) << name;
        mixer.Stop(1);
    }
    // The two music loops differ.
    EXPECT_NE(library->Find(Sounds::kMenuMusic)->length(),
              library->Find(Sounds::kBattleMusic)->length());
}

}  // namespace
}  // namespace orv
