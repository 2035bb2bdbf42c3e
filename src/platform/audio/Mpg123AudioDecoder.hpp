#pragma once
#include "engine/audio/AudioClip.hpp"

namespace orv {

/// Decodes MP3 bytes held in memory into 16-bit PCM with mpg123. Input and output sizes are
/// bounded, so hostile or corrupt bytes give an error, never a crash or an unbounded clip.
class Mpg123AudioDecoder final : public AudioDecoder {
public:
    static constexpr std::size_t kMaxInputBytes = 32u << 20;  ///< 32 MiB
    static constexpr double kMaxSeconds = 15.0 * 60.0;        ///< longest clip accepted

    AudioClipRef DecodeMp3(const std::vector<std::uint8_t>& bytes, std::string name,
                           std::string* error) override;
};

}  // namespace orv
