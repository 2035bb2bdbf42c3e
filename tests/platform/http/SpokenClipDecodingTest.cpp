// Decoding the backend's spoken clips back to PCM.
#include <gtest/gtest.h>

#include "backend/SpeechSynth.hpp"
#include "core/Log.hpp"
#include "platform/audio/Mpg123AudioDecoder.hpp"

namespace orv {
namespace {

TEST(SpokenClipDecoding, DecodesASpokenClipToItsLength) {
    Log log;
    SpeechSynth speech(log);
    ASSERT_TRUE(speech.IsReady());
    SpeechPcm pcm;
    ASSERT_TRUE(speech.Synthesize("Welcome Ann", pcm));
    // Dividing samples by the rate gives seconds because the clip is mono, as the channel check
    // below expects. The 0.4 s floor keeps a nearly empty clip from passing: a clip of 0.80 s must
    // decode to between 0.75 and 0.95 s.
    const double spoken = static_cast<double>(pcm.samples.size()) / pcm.sampleRate;
    ASSERT_GT(spoken, 0.4);
    const std::string mp3 = speech.EncodeMp3(pcm);

    Mpg123AudioDecoder decoder;
    std::string error;
    // The decoder takes a byte vector, so the encoded string is copied into one. A null clip means
    // failure, with the reason in error.
    AudioClipRef clip =
        decoder.DecodeMp3(std::vector<std::uint8_t>(mp3.begin(), mp3.end()), "speech", &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->name, "speech");
    EXPECT_EQ(clip->sampleRate, pcm.sampleRate);
    EXPECT_EQ(clip->channels, 1);
    // The encoder adds its delay and padding; a frame may be lost at the very end.
    EXPECT_GT(clip->length(), spoken - 0.05);
    EXPECT_LT(clip->length(), spoken + 0.15);
}

TEST(SpokenClipDecoding, RefusesWhatIsNotMpegAudio) {
    Mpg123AudioDecoder decoder;
    // The count constructor puts 4096 real NUL bytes into the third input.
    for (const std::string& bytes : {std::string(), std::string("not audio at all"),
                                     std::string(4096, '\0'), std::string("{\"allowtoplay\":1}")}) {
        // Declared inside the loop so that a message left by one input cannot satisfy the check
        // for the next.
        std::string error;
        EXPECT_FALSE(
            decoder.DecodeMp3(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), "x", &error));
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace orv
