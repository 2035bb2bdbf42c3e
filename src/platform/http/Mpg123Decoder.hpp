#pragma once
// The engine's AudioDecoder on libmpg123, decoding MP3 from memory.
#include "engine/audio/AudioClip.hpp"

namespace orv {

class Mpg123Decoder final : public AudioDecoder {
public:
    /// Refuses input that would decode to more than this many seconds (a bomb, not a clip).
    explicit Mpg123Decoder(double maxSeconds = 600.0) : maxSeconds_(maxSeconds) {}

    AudioClipRef DecodeMp3(const std::vector<std::uint8_t>& bytes, std::string name,
                           std::string* error) override;

private:
    double maxSeconds_;
};

}  // namespace orv
