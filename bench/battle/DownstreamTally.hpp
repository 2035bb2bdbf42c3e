#pragma once
// Where a client's downstream bytes go: every datagram the relay sent it is taken apart (its
// header, each reliable message by kind, first send or resend, the state block's framing and
// each object's fields by the kind of object) and the bits are added up. Spawns are decoded in
// the order the client gets them, with the link's template table, so each is counted under
// the kind of object it makes.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "net/FieldLayout.hpp"
#include "net/NetworkId.hpp"
#include "net/Wire.hpp"

namespace bench {

/// What an object is, as the breakdown groups them.
enum class ObjectKind { Bolt, MonsterBolt, Missile, Beam, Monster, Ship, Coin, Other, Count };
const char* KindName(ObjectKind kind);
ObjectKind KindOfTemplate(const std::string& templateName);

/// Bits of one client's downstream, by part.
struct DownstreamBits {
    double transport = 0;       ///< IP, UDP and transport framing of each datagram
    double header = 0;          ///< datagram header, block framing and the last byte's padding
    double messageFraming = 0;  ///< each message's id and length
    std::array<double, static_cast<int>(ObjectKind::Count)> spawnBits{};  ///< whole messages
    std::array<std::uint64_t, static_cast<int>(ObjectKind::Count)> spawnCount{};
    double despawn = 0;
    double calls = 0;
    double otherMessages = 0;  ///< players, notices, the handshake
    double resends = 0;        ///< messages sent again (framing included)
    double stateFraming = 0;   ///< tick, each entry's id, length and changed mask
    std::array<double, static_cast<int>(ObjectKind::Count)> stateFields{};  ///< changed fields
    std::uint64_t datagrams = 0, spawns = 0, despawns = 0, stateEntries = 0, resentMessages = 0;

    DownstreamBits& operator+=(const DownstreamBits& o);
    double Total() const;
};

class DownstreamTally {
public:
    /// One datagram the client received. `counting`: its bits go into the figures (the
    /// messages are decoded either way, so the template table follows the link).
    void Datagram(std::span<const std::uint8_t> bytes, bool counting);
    const DownstreamBits& bits() const { return bits_; }

private:
    void Deliver(const std::vector<std::uint8_t>& bytes, bool counting);

    DownstreamBits bits_;
    std::set<std::uint16_t> seen_;  // message ids already received
    std::map<std::uint16_t, std::vector<std::uint8_t>> waiting_;
    std::uint16_t nextDeliver_ = 0;
    orv::net::SpawnTemplateTable heard_;
    struct Known {
        ObjectKind kind;
        orv::net::ObjectLayout layout;
    };
    std::map<orv::NetworkId, Known> objects_;
};

/// Prints the breakdown of `bits` (summed over `clients` clients) as kbit/s per client.
void PrintDownstream(const DownstreamBits& bits, int clients, double seconds);

}  // namespace bench
