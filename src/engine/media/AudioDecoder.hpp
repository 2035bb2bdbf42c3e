#pragma once
// Turns downloaded compressed audio (MPEG layer III) into PCM that an audio source can play.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

/// 16-bit PCM, channels interleaved.
struct DecodedAudio {
    int sampleRate = 0;
    int channels = 0;
    std::vector<std::int16_t> samples;

    /// Duration in seconds.
    double Length() const {
        return sampleRate > 0 && channels > 0
                   ? static_cast<double>(samples.size()) / (static_cast<double>(sampleRate) * channels)
                   : 0.0;
    }
};

class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;
    /// Decodes a whole MPEG audio file held in memory. False, with `error` set, when the
    /// bytes are not decodable audio.
    [[nodiscard]] virtual bool DecodeMp3(std::string_view bytes, DecodedAudio& out, std::string& error) = 0;
};

}  // namespace orv
