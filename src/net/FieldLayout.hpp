#pragma once
// How an object's replicated fields are laid out on the wire. The spawner announces the
// layout with the spawn, so the relay can check and forward state it does not understand:
// a field is either a fixed number of bits or a length-prefixed byte string. A fixed field may
// be marked as the object's pose sample or rotation, so that a spawn need not repeat the pose.
#include <cstdint>
#include <memory>
#include <vector>

#include "net/RpcRules.hpp"
#include "net/Stream.hpp"

namespace orv::net {

inline constexpr std::size_t kMaxFields = 64;
inline constexpr std::size_t kMaxRpcs = 64;
inline constexpr int kMaxFieldBits = 255;
inline constexpr std::size_t kMaxStringFieldBytes = 256;
inline constexpr std::size_t kMaxRpcArgBytes = 512;

/// What a fixed field means to the wire itself; any other field is opaque bits to it.
enum class FieldRole : std::uint8_t {
    Plain = 0,
    Motion = 1,    ///< a pose sample: position first (3 × 21 bits on the 1/128 grid)
    Rotation = 2,  ///< a rotation as "smallest three"
};
inline constexpr std::uint16_t kMotionFieldBits = 144;
inline constexpr std::uint16_t kRotationFieldBits = 32;

struct FieldFormat {
    bool isString = false;
    std::uint16_t size = 0;  ///< bits of a fixed field, or the most bytes of a string field
    FieldRole role = FieldRole::Plain;
    friend bool operator==(const FieldFormat&, const FieldFormat&) = default;
};

/// One field's encoded bits.
struct FieldValue {
    std::vector<std::uint8_t> bytes;
    std::uint16_t bitCount = 0;
    friend bool operator==(const FieldValue& a, const FieldValue& b) {
        return a.bitCount == b.bitCount && a.bytes == b.bytes;
    }
};

struct ObjectLayout {
    std::vector<FieldFormat> fields;
    std::vector<RpcRule> rpcs;
    friend bool operator==(const ObjectLayout&, const ObjectLayout&) = default;
};

template <class S>
bool SerializeLayout(S& s, ObjectLayout& layout) {
    std::size_t fieldCount = layout.fields.size();
    if (!s.Int(fieldCount, 0, kMaxFields)) return false;
    if constexpr (S::kIsReading) layout.fields.resize(fieldCount);
    for (FieldFormat& f : layout.fields) {
        if (!s.Bool(f.isString)) return false;
        if (f.isString) {
            if (!s.Int(f.size, 1, kMaxStringFieldBytes)) return false;
        } else {
            int role = static_cast<int>(f.role);
            if (!s.Int(f.size, 1, kMaxFieldBits) || !s.Int(role, 0, 2)) return false;
            f.role = static_cast<FieldRole>(role);
            // A role fixes the field's size: its bits are read as that kind of value.
            if (f.role == FieldRole::Motion && f.size != kMotionFieldBits) return false;
            if (f.role == FieldRole::Rotation && f.size != kRotationFieldBits) return false;
        }
    }
    std::size_t rpcCount = layout.rpcs.size();
    if (!s.Int(rpcCount, 0, kMaxRpcs)) return false;
    if constexpr (S::kIsReading) layout.rpcs.resize(rpcCount);
    for (RpcRule& r : layout.rpcs) {
        int sources = static_cast<int>(r.sources);
        int targets = static_cast<int>(r.targets);
        if (!s.Int(sources, 1, 3) || !s.Int(targets, 0, 1)) return false;
        r.sources = static_cast<RpcSources>(sources);
        r.targets = static_cast<RpcTargets>(targets);
    }
    return true;
}

/// Reads one field as its format says, into `out`. False on bad data.
inline bool ReadField(ReadStream& in, const FieldFormat& format, FieldValue& out) {
    WriteStream w(kMaxStringFieldBytes + 8);
    if (format.isString) {
        std::uint64_t n;
        if (!in.Bits(n, BitsFor(format.size)) || n > format.size) return false;
        w.Bits(n, BitsFor(format.size));
        for (std::uint64_t i = 0; i < n; ++i) {
            std::uint64_t b;
            if (!in.Bits(b, 8)) return false;
            w.Bits(b, 8);
        }
    } else {
        for (int left = format.size; left > 0;) {
            const int take = left > 64 ? 64 : left;
            std::uint64_t v;
            if (!in.Bits(v, take)) return false;
            w.Bits(v, take);
            left -= take;
        }
    }
    out.bitCount = static_cast<std::uint16_t>(w.bitCount());
    out.bytes = w.Take();
    return true;
}

/// Writes (or measures) a field read by ReadField.
template <class S>
bool WriteField(S& s, const FieldValue& v) {
    return s.CopyBits(v.bytes, v.bitCount);
}

}  // namespace orv::net
