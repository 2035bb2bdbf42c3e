// Decoding the backend's spoken clips back to PCM.
#include <gtest/gtest.h>

#include "backend/SpeechSynth.hpp"
#include "core/Log.hpp"
#include "platform/http/Mpg123Decoder.hpp"

namespace orv {
namespace {

TEST(Mpg123Decoder, DecodesASpokenClipToItsLength) {
    Log log;
    SpeechSynth speech(log);
    ASSERT_TRUE(speech.IsReady());
    SpeechPcm pcm;
    ASSERT_TRUE(speech.Synthesize("Welcome Ann", pcm));
    const double spoken = static_cast<double>(pcm.samples.size()) / pcm.sampleRate;
    ASSERT_GT(spoken, 0.4);
    const std::string mp3 = speech.EncodeMp3(pcm);

    Mpg123Decoder decoder;
    DecodedAudio audio;
    std::string error;
    ASSERT_TRUE(decoder.DecodeMp3(mp3, audio, error)) << error;
    EXPECT_EQ(audio.sampleRate, pcm.sampleRate);
    EXPECT_EQ(audio.channels, 1);
    // The encoder adds its delay and padding; a frame may be lost at the very end.
    EXPECT_GT(audio.Length(), spoken - 0.05);
    EXPECT_LT(audio.Length(), spoken + 0.15);
}

TEST(Mpg123Decoder, RefusesWhatIsNotMpegAudio) {
    Mpg123Decoder decoder;
    for (const std::string& bytes : {std::string(), std::string("not audio at all"), std::string(4096, '\0'),
                                     std::string("{\"allowtoplay\":1}")}) {
        DecodedAudio audio;
        std::string error;
        EXPECT_FALSE(decoder.DecodeMp3(bytes, audio, error));
        EXPECT_FALSE(error.empty());
        EXPECT_TRUE(audio.samples.empty());
    }
}

}  // namespace
}  // namespace orv
