/*
 * Derives every random value from four 64-bit words of state, which Seed fills and Next advances.
 * Both Range overloads and Value draw through Next, so repeating a sequence takes the same seed
 * and the same calls in the same order.
 */
#include "core/Random.hpp"

namespace orv {

namespace {
std::uint64_t SplitMix(std::uint64_t& x) {
    std::uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
// k must be 1 to 63, since a shift by 64 is undefined.
std::uint64_t Rotl(std::uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}
}  // namespace

// SplitMix advances the local seed, so the four words differ and even seed 0 avoids the all-zero
// state, which Next could never leave.
void Random::Seed(std::uint64_t seed) {
    for (auto& s : s_) s = SplitMix(seed);
}

std::uint64_t Random::Next() {
    const std::uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    const std::uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

int Random::Range(int minInclusive, int maxExclusive) {
    // An empty range draws nothing, leaving the sequence where it was.
    if (maxExclusive <= minInclusive) return minInclusive;
    // Widened first, as the difference of two ints can overflow int.
    const std::uint64_t span =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    // Rejection sampling keeps the distribution exactly uniform.
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
    std::uint64_t r;
    do r = Next();
    while (r >= limit);
    return static_cast<int>(minInclusive + static_cast<std::int64_t>(r % span));
}

float Random::Value() {
    // 24 random bits over [0, 2^24], so both 0 and 1 can occur.
    const std::uint64_t r = Next() % ((1ull << 24) + 1);
    return static_cast<float>(r) / static_cast<float>(1u << 24);
}

float Random::Range(float a, float b) {
    const float lo = a < b ? a : b, hi = a < b ? b : a;
    float v = a + (b - a) * Value();
    // Rounding must not step outside the closed range.
    return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace orv
