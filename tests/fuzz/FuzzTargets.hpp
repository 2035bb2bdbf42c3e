#pragma once
// Every decoder of the session, as fuzz entry points: each takes arbitrary bytes and must
// neither crash nor misbehave. The libFuzzer programs call them, and the normal test suite
// replays a deterministic corpus through the same functions.
#include <cstddef>
#include <cstdint>

namespace orv::fuzz {

/// One reliable message through DecodeMessage, re-encoded when it decodes.
int Message(const std::uint8_t* data, std::size_t size);
/// One datagram through Connection::ReadPacket and the state-block reader.
int Datagram(const std::uint8_t* data, std::size_t size);
/// A relay fed a welcomed peer's datagrams: raw, or valid datagrams carrying fuzzed messages
/// and state blocks.
int Relay(const std::uint8_t* data, std::size_t size);
/// A session fed a relay's datagrams in the same way, stepping its runtime between them.
int Session(const std::uint8_t* data, std::size_t size);
/// The same run; the most remote probes the session held attached at once.
std::size_t SessionRemoteObjects(const std::uint8_t* data, std::size_t size);

}  // namespace orv::fuzz
