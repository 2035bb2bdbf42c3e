#pragma once
// Wire encodings of the value types that replicated properties and remote-call arguments may
// hold. Each codec declares its field format and serializes through the shared streams; reads
// reject what the type cannot hold (non-finite floats, over-long strings).
#include <cmath>
#include <cstdint>
#include <string>

#include "core/FixedString.hpp"
#include "core/Math.hpp"
#include "core/PlayerId.hpp"
#include "net/FieldLayout.hpp"
#include "net/Stream.hpp"

namespace orv::net {

template <class T>
struct NetCodec;

template <>
struct NetCodec<float> {
    static constexpr FieldFormat kFormat{false, 32};
    template <class S>
    static bool Serialize(S& s, float& v) {
        if (!s.Float(v)) return false;
        return !S::kIsReading || std::isfinite(v);
    }
};

template <>
struct NetCodec<int> {
    static constexpr FieldFormat kFormat{false, 32};
    template <class S>
    static bool Serialize(S& s, int& v) {
        std::uint32_t u = static_cast<std::uint32_t>(v);
        if constexpr (S::kIsReading) {
            std::uint64_t x;
            if (!s.Bits(x, 32)) return false;
            v = static_cast<int>(static_cast<std::uint32_t>(x));
            return true;
        } else {
            return s.Bits(u, 32);
        }
    }
};

template <>
struct NetCodec<bool> {
    static constexpr FieldFormat kFormat{false, 1};
    template <class S>
    static bool Serialize(S& s, bool& v) {
        return s.Bool(v);
    }
};

template <>
struct NetCodec<Vec3> {
    static constexpr FieldFormat kFormat{false, 96};
    template <class S>
    static bool Serialize(S& s, Vec3& v) {
        return NetCodec<float>::Serialize(s, v.x) && NetCodec<float>::Serialize(s, v.y) &&
               NetCodec<float>::Serialize(s, v.z);
    }
};

template <>
struct NetCodec<PlayerId> {
    static constexpr FieldFormat kFormat{false, 16};
    template <class S>
    static bool Serialize(S& s, PlayerId& p) {
        return s.Int(p.value, 0, 65535);
    }
};

template <std::size_t N>
struct NetCodec<FixedString<N>> {
    static constexpr std::size_t kBytes = FixedString<N>::kMaxBytes < kMaxStringFieldBytes
                                              ? FixedString<N>::kMaxBytes
                                              : kMaxStringFieldBytes;
    static constexpr FieldFormat kFormat{true, static_cast<std::uint16_t>(kBytes)};
    template <class S>
    static bool Serialize(S& s, FixedString<N>& v) {
        std::string text = v.str();
        if (!s.String(text, kBytes)) return false;
        if constexpr (S::kIsReading) {
            // More characters than the property holds cannot come from an honest peer.
            if (Utf8Length(text) > N) return false;
            v = text;
        }
        return true;
    }
};

/// Remote-call arguments may also be plain strings, up to 256 bytes.
template <>
struct NetCodec<std::string> {
    static constexpr FieldFormat kFormat{true, 256};
    template <class S>
    static bool Serialize(S& s, std::string& v) {
        return s.String(v, 256);
    }
};

}  // namespace orv::net
