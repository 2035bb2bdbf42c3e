#pragma once
// Decoded sound: 16-bit interleaved PCM with its rate and channel count.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orv {

struct AudioClip {
    std::string name;
    int sampleRate = 22050;
    int channels = 1;
    std::vector<std::int16_t> samples;  ///< interleaved frames

    /// Length in seconds.
    float length() const {
        if (sampleRate <= 0 || channels <= 0) return 0.0f;
        return static_cast<float>(samples.size()) / static_cast<float>(sampleRate * channels);
    }
};

using AudioClipRef = std::shared_ptr<const AudioClip>;

/// Turns encoded bytes (MP3) into a clip; the platform provides one.
class AudioDecoder {
public:
    virtual ~AudioDecoder() = default;
    /// The decoded clip, or null (with `error` set) when the bytes are not decodable.
    virtual AudioClipRef DecodeMp3(const std::vector<std::uint8_t>& bytes, std::string name,
                                   std::string* error) = 0;
};

}  // namespace orv
