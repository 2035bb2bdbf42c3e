#pragma once
// Text to spoken MP3: espeak-ng synthesises 16-bit mono PCM, LAME encodes it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class Log;

/// Mono PCM as espeak-ng produces it.
struct SpeechPcm {
    int sampleRate = 0;
    std::vector<std::int16_t> samples;
};

class SpeechSynth {
public:
    /// Readies espeak-ng (once per process) with the given voice. Check `IsReady`.
    explicit SpeechSynth(Log& log, std::string voice = "en");

    bool IsReady() const { return sampleRate_ > 0; }

    /// Speaks `text` (plain text, never markup). An empty text yields a short silence.
    [[nodiscard]] bool Synthesize(std::string_view text, SpeechPcm& out);
    /// Encodes PCM as MPEG-1/2 layer III, 64 kbit/s CBR. Empty on failure.
    [[nodiscard]] std::string EncodeMp3(const SpeechPcm& pcm);
    /// Synthesize then EncodeMp3; empty on failure.
    [[nodiscard]] std::string SpeakToMp3(std::string_view text);

private:
    Log& log_;
    std::string voice_;
    int sampleRate_ = 0;
};

}  // namespace orv
