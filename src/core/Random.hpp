#pragma once
// Seeded pseudo-random numbers, one generator per runtime. The generator and the
// distributions are our own so that a seed gives the same sequence on every platform and
// standard library.
#include <cstdint>

namespace orv {

class Random {
public:
    explicit Random(std::uint64_t seed = 0x0DDB1A5E5BADDEEDull) { Seed(seed); }

    void Seed(std::uint64_t seed);
    /// Next raw 64-bit value (xoshiro256**).
    std::uint64_t Next();
    /// Uniform integer in [minInclusive, maxExclusive); returns minInclusive when the range is
    /// empty.
    int Range(int minInclusive, int maxExclusive);
    /// Uniform real in [minInclusive, maxInclusive]; the bounds may come in either order.
    float Range(float minInclusive, float maxInclusive);
    /// Uniform real in [0, 1].
    float Value();

private:
    std::uint64_t s_[4]{};
};

}  // namespace orv
