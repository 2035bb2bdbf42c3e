/*
 * Splits the traffic sent to a client, bit by bit, into transport, headers, messages by kind and
 * object state by kind. Datagram parses one packet, puts its messages back in id order and hands
 * them to Deliver, which decodes them and keeps a table of live objects. State entries carry an id
 * but no kind, so that table decides where their bits go. A tally follows a single message
 * sequence, so it needs one connection's datagrams, including those that come before counting
 * starts. DownstreamBits from several tallies can be added together and printed as rates per
 * client.
 */
#include "DownstreamTally.hpp"

#include <cstdio>

#include "net/StateSender.hpp"
#include "net/Stream.hpp"
#include "net/Transport.hpp"

namespace bench {

using orv::net::ReadStream;

namespace {
constexpr double kFramingBits = orv::net::kEnetWireCost.datagramBytes * 8;
constexpr int kKinds = static_cast<int>(ObjectKind::Count);

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Runs the id through its own serializer on a stream that only measures, so the size follows the
// wire format if that changes.
std::size_t IdBits(orv::NetworkId id) {
    orv::net::MeasureStream m;
    orv::net::SerializeId(m, id);
    return m.bitCount();
}
}  // namespace

const char* KindName(ObjectKind kind) {
    switch (kind) {
        case ObjectKind::Bolt:
            return "ship bolt";
        case ObjectKind::MonsterBolt:
            return "monster bolt";
        case ObjectKind::Missile:
            return "missile";
        case ObjectKind::Beam:
            return "beam";
        case ObjectKind::Monster:
            return "monster";
        case ObjectKind::Ship:
            return "ship";
        case ObjectKind::Coin:
            return "coin";
        default:
            return "other";
    }
}

// Most kinds match by prefix, so numbered or suffixed variants of a template share a kind. The
// beam and the coin must match exactly, and an unknown name falls to Other.
ObjectKind KindOfTemplate(const std::string& name) {
    if (StartsWith(name, "leaserBolt")) return ObjectKind::Bolt;
    if (StartsWith(name, "MonsterLaser")) return ObjectKind::MonsterBolt;
    if (StartsWith(name, "Missile")) return ObjectKind::Missile;
    if (name == "leaserSerBigMagic") return ObjectKind::Beam;
    if (StartsWith(name, "StoneMonster") || StartsWith(name, "SpaceshipMonster"))
        return ObjectKind::Monster;
    if (StartsWith(name, "Serenity") || StartsWith(name, "Xwing") || StartsWith(name, "Yamato") ||
        StartsWith(name, "PlayerShip"))
        return ObjectKind::Ship;
    if (name == "Coin") return ObjectKind::Coin;
    return ObjectKind::Other;
}

// A new field has to be added here, and in Total as well if it holds bits.
DownstreamBits& DownstreamBits::operator+=(const DownstreamBits& o) {
    transport += o.transport;
    header += o.header;
    messageFraming += o.messageFraming;
    for (int k = 0; k < kKinds; ++k) {
        spawnBits[k] += o.spawnBits[k];
        spawnCount[k] += o.spawnCount[k];
        stateFields[k] += o.stateFields[k];
    }
    despawn += o.despawn;
    calls += o.calls;
    otherMessages += o.otherMessages;
    resends += o.resends;
    stateFraming += o.stateFraming;
    datagrams += o.datagrams;
    spawns += o.spawns;
    despawns += o.despawns;
    stateEntries += o.stateEntries;
    resentMessages += o.resentMessages;
    return *this;
}

// Sums the bit fields only. The counts, such as datagrams and spawns, stay out because they are
// not sizes.
double DownstreamBits::Total() const {
    double t = transport + header + messageFraming + despawn + calls + otherMessages + resends +
               stateFraming;
    for (int k = 0; k < kKinds; ++k) t += spawnBits[k] + stateFields[k];
    return t;
}

void DownstreamTally::Deliver(const std::vector<std::uint8_t>& bytes, bool counting) {
    orv::net::Message m;
    // Decoding also uses the template table in heard_, so messages must arrive here in id order,
    // each once. One that does not decode is still charged at its full size.
    if (!orv::net::DecodeMessage(bytes, m, &heard_)) {
        if (counting) bits_.otherMessages += static_cast<double>(bytes.size() * 8);
        return;
    }
    const double all = static_cast<double>(bytes.size() * 8);
    switch (m.type) {
        case orv::net::MessageType::Spawn: {
            const ObjectKind kind = KindOfTemplate(m.spawn.templateName);
            // Recorded even when not counting, because later state entries for this object need
            // its kind and layout.
            objects_[m.spawn.id] = {kind, m.spawn.layout};
            if (!counting) break;
            bits_.spawnBits[static_cast<int>(kind)] += all;
            ++bits_.spawnCount[static_cast<int>(kind)];
            ++bits_.spawns;
            break;
        }
        case orv::net::MessageType::Despawn:
            objects_.erase(m.id);
            if (counting) bits_.despawn += all, ++bits_.despawns;
            break;
        case orv::net::MessageType::Rpc:
            if (counting) bits_.calls += all;
            break;
        default:
            if (counting) bits_.otherMessages += all;
            break;
    }
}

void DownstreamTally::Datagram(std::span<const std::uint8_t> bytes, bool counting) {
    // Gathered apart and merged at the end, so a datagram that stops parsing early adds nothing
    // from here.
    DownstreamBits add;
    add.transport = kFramingBits;
    add.datagrams = 1;
    ReadStream r(bytes);
    // The layout of Wire.hpp's datagram.
    std::uint64_t magic, sequence, hasAck, ack, all, ackBits, hasMessages;
    if (!r.Bits(magic, 8) || !r.Bits(sequence, 16) || !r.Bits(hasAck, 1)) return;
    // The 32 ack bits are present only when the "all" flag is clear. With the flag set the header
    // takes 8+16+1+16+1+1 = 43 bits, with it clear 75, and without an ack 26.
    if (hasAck && (!r.Bits(ack, 16) || !r.Bits(all, 1) || (!all && !r.Bits(ackBits, 32)))) return;
    if (!r.Bits(hasMessages, 1)) return;
    add.header = static_cast<double>(r.bitPosition());
    std::vector<std::vector<std::uint8_t>> first;
    if (hasMessages) {
        std::uint64_t count;
        if (!r.Bits(count, 7)) return;
        add.messageFraming += 7;
        std::uint64_t id = 0;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::size_t at = r.bitPosition();
            std::uint64_t follows = 0, isLong, length;
            // The first message carries its full 16-bit id. A later one has a flag first, and when
            // that is set the id is the previous plus one, so a short consecutive message costs
            // 1+1+6 = 8 bits of framing against 23 for the first.
            if (i > 0 && !r.Bits(follows, 1)) return;
            if (follows)
                id = (id + 1) & 0xFFFF;
            else if (!r.Bits(id, 16))
                return;
            if (!r.Bits(isLong, 1) || !r.Bits(length, isLong ? 11 : 6)) return;
            // The short form stores the length less one, so 6 bits cover 1 to 64 bytes. The long
            // form stores it as is.
            if (!isLong) ++length;
            const double framing = static_cast<double>(r.bitPosition() - at);
            std::vector<std::uint8_t> body(length);
            if (!r.Bytes(body.data(), body.size())) return;
            const auto messageId = static_cast<std::uint16_t>(id);
            // An id is a repeat if already seen or behind the next one to deliver, modulo 65536.
            // With nextDeliver_ at 10, id 8 gives 65534 and is a resend, while id 12 gives 2 and
            // is new.
            if (!seen_.insert(messageId).second ||
                static_cast<std::uint16_t>(messageId - nextDeliver_) >= 32768) {
                add.resends += framing + 8.0 * static_cast<double>(length);
                ++add.resentMessages;
                continue;
            }
            add.messageFraming += framing;
            waiting_[messageId] = std::move(body);
        }
    }
    // Messages in order, so the template table grows as the client's does.
    for (auto it = waiting_.find(nextDeliver_); it != waiting_.end();
         it = waiting_.find(nextDeliver_)) {
        // Stops at the first gap: with 5 due and 5 and 7 waiting, 7 stays until 6 comes. Its body
        // is then counted under the flag of the datagram that filled the gap.
        Deliver(it->second, counting);
        waiting_.erase(it);
        // Forgets ids 20000 behind, since ids wrap at 65536 and a reused one would otherwise pass
        // for a resend.
        seen_.erase(static_cast<std::uint16_t>(nextDeliver_ - 20000));
        ++nextDeliver_;
    }
    std::uint64_t hasState;
    if (!r.Bits(hasState, 1)) return;
    add.header += 1;
    if (hasState) {
        std::uint32_t tick;
        std::vector<orv::net::StateEntry> entries;
        if (!orv::net::ReadStateBlock(r, tick, entries)) return;
        add.stateFraming += 32 + 1;
        for (const auto& e : entries) {
            ++add.stateEntries;
            const double framing =
                static_cast<double>(1 + IdBits(e.id) + orv::net::kStateEntryLengthBits);
            // Messages were delivered above, so a spawn in this same datagram is already known.
            // The mask takes one bit per layout field: a 100-bit body with 12 fields gives 12 to
            // framing and 88 to fields. For an unknown object the whole body goes to Other.
            auto known = objects_.find(e.id);
            const std::size_t maskBits =
                known == objects_.end() ? 0 : known->second.layout.fields.size();
            add.stateFraming += framing + static_cast<double>(maskBits);
            const int k =
                static_cast<int>(known == objects_.end() ? ObjectKind::Other : known->second.kind);
            add.stateFields[k] +=
                static_cast<double>(e.body.bitCount) - static_cast<double>(maskBits);
        }
    }
    add.header += static_cast<double>(r.bitsLeft());  // padding of the last byte
    if (counting) bits_ += add;
}

void PrintDownstream(const DownstreamBits& b, int clients, double seconds) {
    // Bits to kbit/s for one client: 12,000,000 bits over 60 s and 4 clients give 50. The duration
    // must not be zero.
    const double scale = 1.0 / 1000.0 / seconds / std::max(1, clients);
    // The transport's own packets are not datagrams of ours: the relay's budget counts them
    // at the rate its wire cost gives.
    const double control =
        orv::net::kEnetWireCost.controlBytesPerSecond * 8.0 * seconds * std::max(1, clients);
    const double total = b.Total() + control;
    auto line = [&](const char* what, double bits) {
        if (bits <= 0) return;
        std::printf("  %-40s %7.2f kbit/s %5.1f %%\n", what, bits * scale, 100.0 * bits / total);
    };
    std::printf(
        "downstream breakdown per client (%.0f datagrams/s, %.0f spawns/s, %.0f state "
        "entries/s, %.1f resent messages/s):\n",
        static_cast<double>(b.datagrams) / seconds / clients,
        static_cast<double>(b.spawns) / seconds / clients,
        static_cast<double>(b.stateEntries) / seconds / clients,
        static_cast<double>(b.resentMessages) / seconds / clients);
    line("IP, UDP and ENet framing", b.transport);
    line("ENet acks and pings", control);
    line("datagram headers and padding", b.header);
    line("message framing (id, length)", b.messageFraming);
    for (int k = 0; k < kKinds; ++k) {
        // Also keeps the bytes per spawn below from dividing by zero.
        if (b.spawnCount[k] == 0) continue;
        char what[96];
        std::snprintf(what, sizeof what, "spawn %s (%.1f/s, %.1f bytes)",
                      KindName(static_cast<ObjectKind>(k)),
                      static_cast<double>(b.spawnCount[k]) / seconds / std::max(1, clients),
                      b.spawnBits[k] / 8.0 / static_cast<double>(b.spawnCount[k]));
        line(what, b.spawnBits[k]);
    }
    line("despawns", b.despawn);
    line("remote calls", b.calls);
    line("other messages", b.otherMessages);
    line("resent messages", b.resends);
    line("state framing (tick, id, length, mask)", b.stateFraming);
    // Not tied to the spawn count, since objects spawned before counting began still send state.
    for (int k = 0; k < kKinds; ++k)
        line(("state " + std::string(KindName(static_cast<ObjectKind>(k))) + " fields").c_str(),
             b.stateFields[k]);
    std::printf("  %-40s %7.2f kbit/s\n", "total", total * scale);
}

}  // namespace bench
