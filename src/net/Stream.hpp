/*
 * Moves values between memory and a bit-packed buffer through three classes that share method
 * names, so one template can run against any of them. The kIsWriting and kIsReading constants
 * select the branches where the directions differ. The wire carries no tags or field names: a
 * reader has to call the same methods, with the same bounds and in the same order, as the writer
 * did. In WriteStream and ReadStream every encoding ends in Bits, which alone checks the end of
 * the buffer for writes and alone advances the position.
 */
#pragma once
// The one bounded serializer of the wire format. Every encoding is written once, as a
// `template <class S> bool Serialize(S& s, ...)` function, and the same code writes
// (WriteStream), measures (MeasureStream) or reads (ReadStream). Reads check every bound and
// return false on bad data; they never crash and never read past the buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace orv::net {

/// Number of bits needed to hold values 0..maxValue.
constexpr int BitsFor(std::uint64_t maxValue) {
    // BitsFor(255) is 8 and BitsFor(256) is 9. BitsFor(0) is 0, so an Int whose range holds a
    // single value takes no space on the wire.
    int n = 0;
    while (maxValue > 0) {
        ++n;
        maxValue >>= 1;
    }
    return n;
}

/// Packs bits into a growing byte buffer, least significant bit first.
class WriteStream {
public:
    static constexpr bool kIsWriting = true;
    static constexpr bool kIsReading = false;

    /// `maxBytes` bounds the buffer; writes beyond it set overflow() and are dropped.
    explicit WriteStream(std::size_t maxBytes = 1 << 20) : maxBits_(maxBytes * 8) {}

    bool Bits(std::uint64_t value, int bits) {
        if (bits <= 0) return true;
        // The whole width is checked before the first bit goes in, so a value is never half
        // written. A refused write leaves the position alone and a later, narrower one may still
        // fit; overflow_ stays set to show that something was dropped.
        if (bitCount_ + static_cast<std::size_t>(bits) > maxBits_) {
            overflow_ = true;
            return false;
        }
        // Stray high bits are cleared so the value matches its declared width. A width of 64 skips
        // this because shifting a 64-bit value by 64 is undefined.
        if (bits < 64) value &= (std::uint64_t{1} << bits) - 1;
        for (int i = 0; i < bits;) {
            const std::size_t byte = bitCount_ >> 3;
            const int offset = static_cast<int>(bitCount_ & 7);
            if (byte >= bytes_.size()) bytes_.push_back(0);
            // Takes what the current byte still has room for. With 5 bits used and 6 to write, 3
            // go to the top of this byte and 3 to the bottom of the next. New bytes start at zero,
            // which is why OR is enough.
            const int take = std::min(8 - offset, bits - i);
            bytes_[byte] |=
                static_cast<std::uint8_t>(((value >> i) & ((1u << take) - 1)) << offset);
            i += take;
            bitCount_ += static_cast<std::size_t>(take);
        }
        return true;
    }
    bool Bool(bool& v) { return Bits(v ? 1 : 0, 1); }
    /// An integer known to lie in [lo, hi]; a value outside is a programming error, clamped.
    template <class T>
    bool Int(T& v, std::int64_t lo, std::int64_t hi) {
        // Writes the distance from `lo`: in [-5, 10] the value 3 goes out as 8 in 4 bits. Clamping
        // works on a copy, so the caller's `v` keeps a value the reader will not see.
        std::int64_t x = static_cast<std::int64_t>(v);
        if (x < lo) x = lo;
        if (x > hi) x = hi;
        return Bits(static_cast<std::uint64_t>(x - lo),
                    BitsFor(static_cast<std::uint64_t>(hi - lo)));
    }
    /// Unsigned integer of up to `maxBits`, in 4-bit groups with a continuation bit.
    bool VarUint(std::uint64_t& v, int maxBits) {
        std::uint64_t x = v;
        int used = 0;
        do {
            // Each group costs 5 bits: 300 (0x12C) goes out as C, 2, 1, lowest first, in 15 bits.
            // The last group that `maxBits` allows ends the number even if higher bits remain, so
            // `v` has to fit in `maxBits`.
            const bool more = (x >> 4) != 0 && used + 4 < maxBits;
            if (!Bits(x & 0xF, 4) || !Bits(more ? 1 : 0, 1)) return false;
            x >>= 4;
            used += 4;
            if (!more) break;
        } while (true);
        return true;
    }
    bool Float(float& f) {
        // The raw bit pattern travels, so the value arrives exactly, NaN and infinity included.
        std::uint32_t u;
        std::memcpy(&u, &f, 4);
        return Bits(u, 32);
    }
    bool Bytes(std::uint8_t* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            if (!Bits(data[i], 8)) return false;
        return true;
    }
    /// A byte string of at most `maxBytes`, length first.
    bool String(std::string& s, std::size_t maxBytes) {
        // A longer string is cut to `maxBytes` and the call still succeeds. The limit also sets
        // the width of the length field (64 needs 7 bits), so both ends must pass the same one.
        std::size_t n = std::min(s.size(), maxBytes);
        if (!Bits(n, BitsFor(maxBytes))) return false;
        return Bytes(reinterpret_cast<std::uint8_t*>(s.data()), n);
    }
    bool Blob(std::vector<std::uint8_t>& b, std::size_t maxBytes) {
        std::size_t n = std::min(b.size(), maxBytes);
        if (!Bits(n, BitsFor(maxBytes))) return false;
        return Bytes(b.data(), n);
    }
    /// Copies `bits` bits from a buffer written by another WriteStream.
    bool CopyBits(std::span<const std::uint8_t> src, std::size_t bits) {
        for (std::size_t i = 0; i < bits; i += 8) {
            // The last piece may be partial: 20 bits are copied as 8, 8 and 4, taking the low bits
            // of the third byte. `src` must hold at least `bits` rounded up to whole bytes.
            const int take = static_cast<int>(std::min<std::size_t>(8, bits - i));
            if (!Bits(src[i >> 3], take)) return false;
        }
        return true;
    }

    std::size_t bitCount() const { return bitCount_; }
    std::size_t byteCount() const { return (bitCount_ + 7) / 8; }
    std::size_t bitsLeft() const { return maxBits_ - bitCount_; }
    bool overflow() const { return overflow_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    // Ends the stream's use: the buffer moves out but the bit count stays, so nothing may be
    // written afterwards.
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t bitCount_ = 0;
    std::size_t maxBits_;
    bool overflow_ = false;
};

/// Counts the bits a WriteStream would write, without writing.
class MeasureStream {
public:
    // Counts as writing, so a shared serializer takes the same branches here as with WriteStream
    // and the two sizes agree.
    static constexpr bool kIsWriting = true;
    static constexpr bool kIsReading = false;

    // There is no limit here and nothing fails; whether the result fits is for the caller to
    // compare.
    bool Bits(std::uint64_t, int bits) {
        bits_ += static_cast<std::size_t>(bits > 0 ? bits : 0);
        return true;
    }
    bool Bool(bool&) { return Bits(0, 1); }
    template <class T>
    bool Int(T&, std::int64_t lo, std::int64_t hi) {
        return Bits(0, BitsFor(static_cast<std::uint64_t>(hi - lo)));
    }
    // Has to follow the loop of WriteStream::VarUint step for step, since the size depends on the
    // value.
    bool VarUint(std::uint64_t& v, int maxBits) {
        std::uint64_t x = v;
        int used = 0;
        do {
            const bool more = (x >> 4) != 0 && used + 4 < maxBits;
            bits_ += 5;
            x >>= 4;
            used += 4;
            if (!more) break;
        } while (true);
        return true;
    }
    bool Float(float&) { return Bits(0, 32); }
    bool Bytes(std::uint8_t*, std::size_t n) { return Bits(0, static_cast<int>(n * 8)); }
    bool String(std::string& s, std::size_t maxBytes) {
        bits_ += static_cast<std::size_t>(BitsFor(maxBytes)) + 8 * std::min(s.size(), maxBytes);
        return true;
    }
    bool Blob(std::vector<std::uint8_t>& b, std::size_t maxBytes) {
        bits_ += static_cast<std::size_t>(BitsFor(maxBytes)) + 8 * std::min(b.size(), maxBytes);
        return true;
    }
    bool CopyBits(std::span<const std::uint8_t>, std::size_t bits) {
        bits_ += bits;
        return true;
    }
    std::size_t bitCount() const { return bits_; }

private:
    std::size_t bits_ = 0;
};

/// Reads what a WriteStream wrote. Every method returns false, and the stream stays failed,
/// on a read past the end or a value out of its declared range.
class ReadStream {
public:
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsReading = true;

    explicit ReadStream(std::span<const std::uint8_t> data)
        : data_(data), maxBits_(data.size() * 8) {}

    bool Bits(std::uint64_t& value, int bits) {
        value = 0;
        // Once failed, later reads fail too, even if their bits are there. `value` was already
        // zeroed, so a failed call leaves 0 in it.
        if (failed_ || bits < 0 || bits > 64) return Fail();
        if (bitPos_ + static_cast<std::size_t>(bits) > maxBits_) return Fail();
        for (int i = 0; i < bits;) {
            const std::size_t byte = bitPos_ >> 3;
            const int offset = static_cast<int>(bitPos_ & 7);
            const int take = std::min(8 - offset, bits - i);
            const std::uint64_t chunk = (data_[byte] >> offset) & ((1u << take) - 1);
            value |= chunk << i;
            i += take;
            bitPos_ += static_cast<std::size_t>(take);
        }
        return true;
    }
    // For narrower types. A std::uint64_t argument picks the plain overload above, which is what
    // keeps the inner call from recursing. On failure `value` is untouched.
    template <class T>
    bool Bits(T& value, int bits) {
        std::uint64_t v;
        if (!Bits(v, bits)) return false;
        value = static_cast<T>(v);
        return true;
    }
    bool Bool(bool& v) {
        std::uint64_t x;
        if (!Bits(x, 1)) return false;
        v = x != 0;
        return true;
    }
    template <class T>
    bool Int(T& v, std::int64_t lo, std::int64_t hi) {
        std::uint64_t x;
        if (!Bits(x, BitsFor(static_cast<std::uint64_t>(hi - lo)))) return false;
        const std::int64_t value = lo + static_cast<std::int64_t>(x);
        // The field can hold more than the range does: [1, 17] takes 5 bits, so a raw 20 would
        // mean 21 and is refused.
        if (value > hi) return Fail();
        v = static_cast<T>(value);
        return true;
    }
    bool VarUint(std::uint64_t& v, int maxBits) {
        v = 0;
        int used = 0;
        for (;;) {
            std::uint64_t group, more;
            if (!Bits(group, 4) || !Bits(more, 1)) return false;
            v |= group << used;
            used += 4;
            if (!more) break;
            // A continuation bit after the last allowed group is malformed. Stopping here also
            // keeps the shift by `used` below 64.
            if (used >= maxBits) return Fail();
        }
        // Matters when `maxBits` is not a multiple of 4: with 10, three groups carry 12 bits and
        // the top two must be zero.
        if (maxBits < 64 && (v >> maxBits) != 0) return Fail();
        return true;
    }
    // Accepts every bit pattern, NaN and infinity too; range checks are the caller's.
    bool Float(float& f) {
        std::uint64_t u;
        if (!Bits(u, 32)) return false;
        const auto u32 = static_cast<std::uint32_t>(u);
        std::memcpy(&f, &u32, 4);
        return true;
    }
    bool Bytes(std::uint8_t* out, std::size_t n) {
        // Checked for the whole run first, so a short buffer leaves `out` unwritten.
        if (bitPos_ + n * 8 > maxBits_) return Fail();
        for (std::size_t i = 0; i < n; ++i) {
            std::uint64_t b;
            if (!Bits(b, 8)) return false;
            out[i] = static_cast<std::uint8_t>(b);
        }
        return true;
    }
    bool String(std::string& s, std::size_t maxBytes) {
        std::uint64_t n;
        if (!Bits(n, BitsFor(maxBytes))) return false;
        // A limit of 32 has a 6-bit length that can say up to 63. Checking before the resize caps
        // the allocation a bad length can cause.
        if (n > maxBytes) return Fail();
        s.resize(static_cast<std::size_t>(n));
        return Bytes(reinterpret_cast<std::uint8_t*>(s.data()), s.size());
    }
    bool Blob(std::vector<std::uint8_t>& b, std::size_t maxBytes) {
        std::uint64_t n;
        if (!Bits(n, BitsFor(maxBytes))) return false;
        if (n > maxBytes) return Fail();
        b.resize(static_cast<std::size_t>(n));
        return Bytes(b.data(), b.size());
    }

    std::size_t bitPosition() const { return bitPos_; }
    std::size_t bitsLeft() const { return maxBits_ - bitPos_; }
    bool failed() const { return failed_; }

private:
    bool Fail() {
        failed_ = true;
        return false;
    }
    // A view, not a copy: the buffer must outlive the stream.
    std::span<const std::uint8_t> data_;
    std::size_t bitPos_ = 0;
    std::size_t maxBits_;
    bool failed_ = false;
};

}  // namespace orv::net
