#pragma once
// AudioDecoder on libmpg123, decoding from memory.
#include "engine/media/AudioDecoder.hpp"

namespace orv {

class Mpg123Decoder final : public AudioDecoder {
public:
    /// Refuses input that would decode to more than this many seconds (a bomb, not a clip).
    explicit Mpg123Decoder(double maxSeconds = 600.0) : maxSeconds_(maxSeconds) {}

    bool DecodeMp3(std::string_view bytes, DecodedAudio& out, std::string& error) override;

private:
    double maxSeconds_;
};

}  // namespace orv
