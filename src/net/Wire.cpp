#include "net/Wire.hpp"

namespace orv::net {

std::vector<std::uint8_t> EncodeMessage(Message& m) {
    WriteStream w(kMaxMessageBytes);
    if (!SerializeMessage(w, m) || w.overflow()) return {};
    return w.Take();
}

bool DecodeMessage(std::span<const std::uint8_t> bytes, Message& out) {
    if (bytes.empty() || bytes.size() > kMaxMessageBytes) return false;
    ReadStream r(bytes);
    if (!SerializeMessage(r, out)) return false;
    // Only the padding of the last byte may follow.
    return r.bitsLeft() < 8;
}

}  // namespace orv::net
