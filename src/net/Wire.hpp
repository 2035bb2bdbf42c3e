#pragma once
// Wire format of the session. All values are bit-packed, least significant bit first.
//
// Datagram (at most kMaxDatagramBytes, about one per peer per fixed step; a late one is still
// read, see Connection):
//   u8   kWireMagic            cheap rejection of foreign traffic
//   u16  sequence              this datagram's number (wraps)
//   u1   hasAck                anything received from the other side yet
//     u16  ack                 newest datagram received from the other side
//     u1   allAcked            the 32 before it were all received too; else:
//       u32  ackBits           bit i set: datagram ack-1-i was received too
//   u1   hasMessages
//     u7   count               reliable ordered messages carried (1..127)
//     per message: id (the first: u16; the others: u1 1 for the previous one's + 1, or u1 0
//     and u16), length (u1 0 and u6 length-1 up to 64 bytes; or u1 1 and u11 length up to
//     kMaxMessageBytes), length × u8
//   u1   hasState
//     state block (see below)
//
// Reliable messages (first u4 is the type):
//   Hello        c→r  u16 protocol version, string pilot name (for the operator's lines),
//                     u1 resume; when resuming: player, 32-byte token
//   Challenge    r→c  16-byte salt, 32-byte nonce: this battle is private; prove the password
//   Answer       c→r  32-byte keyed MAC of the nonce (empty: no password known)
//   Welcome      r→c  player, master, u8 max players, string name, 32-byte resume token (for
//                     this peer only), u1 resumed, u16 seconds a dropped link is held
//   Refuse       r→c  string reason; the relay disconnects after it
//   PlayerJoined r→c  player
//   PlayerLeft   r→c  player, new master (its objects with input authority are gone, its
//                     other objects now belong to the new master)
//   Spawn        both id (creator, then u1 1 and varuint(serial - 1 - the serial of this
//                     creator's previous spawn on the link), or u1 0 and the serial), scene
//                     flag, template and layout (u1 1, u10 index of one this link spelled out
//                     before; or u1 0, template name, layout (fields with their sizes and roles,
//                     remote-call rules), u1 the receiver keeps them at the next index), state
//                     authority (u1 1: the creator; or u1 0, player), input authority (u1 1:
//                     the state authority; or u1 0, player), pose (position as 3 × 21 bits on
//                     the 1/128 grid unless a field is the pose sample; rotation as u1 1 for
//                     none or u1 0 and smallest three, unless a field is the rotation), every
//                     field's value; with a template index, each value is u1 1 and u2 one of
//                     the last four values of that field in this link's spawns of the template
//                     with the same input authority (newest first), or u1 0 and the value
//   Despawn      both id
//   Rpc          both id, u6 call index, u1 has arguments (then the args blob), sender (the
//                     relay sets it)
//   Closing      r→c  string reason; the session is over
//   Release      c→r  id; the state authority's own copy was destroyed there alone (a finished
//                     effect, a picked-up coin): the relay forgets the object, the others keep
//                     their copies
//   Notice       r→c  string text for the pilot's log (message of the day, operator's word)
//   Removed      r→c  string reason; the operator removed this peer, the relay disconnects it
//   PlayerHeld   r→c  player, new master; its link dropped: its objects with input authority
//                     stay (frozen) while it may come back, its other objects pass to the master
//   PlayerResumed r→c player; it came back on a new link with its objects
//   Resumed      r→c  master; ends a resumed peer's catch-up (every live object, every player)
//   Heir         r→c  player, u32 IPv4 address, u16 port, 32-byte key: who takes the battle over
//                     if this listen host goes, where it will listen, and the key this peer
//                     shows there to take its player back. Port 0 with the receiver as the
//                     player asks it to stand by; player 0: nobody can (this peer is then told
//                     the battle ends with its host)
//   Standby      c→r  u16 port: the peer asked to stand by listens there (only from that peer)
//   HeirKey      r→c  player, string pilot name, 32-byte hash of that player's key, u16 newest
//                     player id handed out: to the heir alone, one per player it may take back
//   HandOver     r→c  the host is going now: move to the heir named last (or, for the heir,
//                     take the battle over)
//
// State block (unreliable; fields newer than what the receiver acknowledged):
//   u32  tick                  sender's session tick
//   per object: u1 1, id, u14 body length in bits, body
//     body: fieldCount × u1 changed mask, each changed field's bits
//   u1 0
// The length lets a receiver that does not know an object yet (its spawn is still on the way)
// hold or skip that entry alone.
//
// Ids: creator as varuint(16), serial as varuint(32); players as varuint(16).
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/Math.hpp"
#include "net/FieldLayout.hpp"
#include "net/NetworkId.hpp"
#include "net/Quantize.hpp"
#include "net/Stream.hpp"

namespace orv::net {

inline constexpr std::uint8_t kWireMagic = 0x4F;
inline constexpr std::uint16_t kProtocolVersion = 7;
inline constexpr std::size_t kMaxDatagramBytes = 1200;
inline constexpr std::size_t kMaxMessageBytes = 1100;
inline constexpr std::size_t kMaxTemplateName = 64;
inline constexpr std::size_t kMaxReasonBytes = 128;
inline constexpr std::size_t kMaxPilotNameBytes = 32;
inline constexpr std::size_t kMaxNoticeBytes = 240;
inline constexpr std::size_t kChallengeSaltBytes = 16;
inline constexpr std::size_t kChallengeNonceBytes = 32;
inline constexpr std::size_t kChallengeAnswerBytes = 32;

/// The secret that lets a peer whose link dropped take its player back.
using ResumeToken = std::array<std::uint8_t, 32>;

enum class MessageType : std::uint8_t {
    Hello = 1,
    Welcome = 2,
    Refuse = 3,
    PlayerJoined = 4,
    PlayerLeft = 5,
    Spawn = 6,
    Despawn = 7,
    Rpc = 8,
    Closing = 9,
    Release = 10,
    Challenge = 11,
    Answer = 12,
    Notice = 13,
    Removed = 14,
    PlayerHeld = 15,
    PlayerResumed = 16,
    Resumed = 17,
    Heir = 18,
    Standby = 19,
    HeirKey = 20,
    HandOver = 21,
};
inline constexpr int kLastMessageType = 21;

template <class S>
bool SerializePlayer(S& s, PlayerId& p) {
    std::uint64_t v = p.value;
    if (!s.VarUint(v, 16)) return false;
    p.value = static_cast<std::uint16_t>(v);
    return true;
}

template <class S>
bool SerializeId(S& s, NetworkId& id) {
    std::uint64_t serial = id.serial;
    if (!SerializePlayer(s, id.creator) || !s.VarUint(serial, 32)) return false;
    id.serial = static_cast<std::uint32_t>(serial);
    return !S::kIsReading || id.IsValid();
}

/// Finite and within a sane range: positions and rotations from the wire are hostile.
inline bool SaneFloat(float f) {
    return f == f && f > -1e9f && f < 1e9f;
}

struct SpawnMessage {
    NetworkId id;
    bool sceneObject = false;
    std::string templateName;
    PlayerId inputAuthority;
    PlayerId stateAuthority;
    Vec3 position{0.0f};
    Quat rotation = QuatIdentity();
    ObjectLayout layout;
    std::vector<FieldValue> values;
};

/// What one direction of a link's spawns have told the receiver, which later spawns refer to:
/// the templates (name and layout) spelled out, in order, so a spawn of one names it by index
/// after the first time; each creator's newest serial; and the last few values of each field
/// by template and input authority. Both ends build the same table because reliable messages
/// arrive once and in order, and each end changes it only for a spawn written or read whole.
class SpawnTemplateTable {
public:
    static constexpr std::size_t kMaxEntries = 1024;
    static constexpr int kIndexBits = 10;
    static constexpr std::size_t kRecentValues = 4;
    static constexpr int kRecentIndexBits = 2;
    /// Bounds on what is kept of recent values (both ends apply them alike).
    static constexpr std::size_t kMaxRecentValueBytes = 64;
    static constexpr std::size_t kMaxRecentKeys = 4096;
    static constexpr std::size_t kMaxRecentBytes = 512 * 1024;

    /// The index of a template already spelled out, or none.
    std::optional<std::uint16_t> Find(const std::string& name, const ObjectLayout& layout) const;
    const std::pair<std::string, ObjectLayout>* At(std::size_t index) const {
        return index < entries_.size() ? &entries_[index] : nullptr;
    }
    bool full() const { return entries_.size() >= kMaxEntries; }
    std::size_t size() const { return entries_.size(); }
    void Add(const std::string& name, const ObjectLayout& layout);

    /// The serial of the creator's newest spawn on this link, or none.
    std::optional<std::uint32_t> LastSerial(PlayerId creator) const;
    /// The recent values of a field in spawns of template `index` with input authority
    /// `input`, newest first; null when there are none.
    const std::vector<FieldValue>* Recent(std::uint16_t index, PlayerId input,
                                          std::size_t field) const;
    /// Notes a spawn written or read whole; `index` is its template's, when it has one.
    void Remember(const SpawnMessage& spawn, std::optional<std::uint16_t> index);

private:
    std::vector<std::pair<std::string, ObjectLayout>> entries_;
    std::map<std::string, std::vector<std::uint16_t>, std::less<>> byName_;
    std::map<std::uint16_t, std::uint32_t> lastSerial_;
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::vector<std::vector<FieldValue>>> recent_;
    std::size_t recentBytes_ = 0;
};

/// What a spawn's encoding may use of its link: the table the sender's spawns built (the
/// writer and the reader change it only once the whole message is through).
struct SpawnContext {
    SpawnTemplateTable* table = nullptr;
    bool remember = false;               // the template goes into the table
    std::optional<std::uint16_t> index;  // the template's index in the table, when it has one
};

/// The first field of a role in a layout, or -1.
inline int FieldWithRole(const ObjectLayout& layout, FieldRole role) {
    for (std::size_t i = 0; i < layout.fields.size(); ++i)
        if (!layout.fields[i].isString && layout.fields[i].role == role) return static_cast<int>(i);
    return -1;
}

template <class S>
bool SerializeSpawnId(S& s, NetworkId& id, SpawnTemplateTable* table) {
    if (!SerializePlayer(s, id.creator)) return false;
    const std::optional<std::uint32_t> known =
        table ? table->LastSerial(id.creator) : std::optional<std::uint32_t>();
    const std::uint64_t last = known.value_or(0);
    bool follows = false;
    if constexpr (S::kIsWriting) follows = known && id.serial > last;
    if (!s.Bool(follows)) return false;
    std::uint64_t v = follows ? id.serial - last - 1 : id.serial;
    if (!s.VarUint(v, 32)) return false;
    if constexpr (S::kIsReading) {
        if (follows) {
            if (!known || v > 0xFFFFFFFFull - 1 - last) return false;
            v += last + 1;
        }
        id.serial = static_cast<std::uint32_t>(v);
        return id.IsValid();
    }
    return true;
}

/// A player that is usually `usual`: one bit when it is.
template <class S>
bool SerializeUsualPlayer(S& s, PlayerId& p, PlayerId usual) {
    bool same = p == usual;
    if (!s.Bool(same)) return false;
    if (same) {
        if constexpr (S::kIsReading) p = usual;
        return true;
    }
    return SerializePlayer(s, p) && (!S::kIsReading || p != usual);
}

template <class S>
bool SerializeSpawn(S& s, SpawnMessage& m, SpawnContext* context = nullptr) {
    SpawnTemplateTable* table = context ? context->table : nullptr;
    if (!SerializeSpawnId(s, m.id, table) || !s.Bool(m.sceneObject)) return false;
    bool known = false;
    std::uint16_t index = 0;
    if constexpr (S::kIsWriting) {
        if (table)
            if (auto found = table->Find(m.templateName, m.layout)) known = true, index = *found;
    }
    if (!s.Bool(known)) return false;
    std::optional<std::uint16_t> slot;
    if (known) {
        if (!s.Int(index, 0, SpawnTemplateTable::kMaxEntries - 1)) return false;
        if constexpr (S::kIsReading) {
            const auto* entry = table ? table->At(index) : nullptr;
            if (!entry) return false;
            m.templateName = entry->first;
            m.layout = entry->second;
        }
        slot = index;
    } else {
        if (!s.String(m.templateName, kMaxTemplateName) || !SerializeLayout(s, m.layout))
            return false;
        bool remember = false;
        if constexpr (S::kIsWriting) remember = table && !table->full();
        if (!s.Bool(remember)) return false;
        if (remember) {
            if (!table || table->full()) return false;
            slot = static_cast<std::uint16_t>(table->size());
        }
        if (context) context->remember = remember;
    }
    if (context) context->index = slot;
    if (!SerializeUsualPlayer(s, m.stateAuthority, m.id.creator) ||
        !SerializeUsualPlayer(s, m.inputAuthority, m.stateAuthority))
        return false;
    // The pose travels in its fields when the object has them.
    const int motionField = FieldWithRole(m.layout, FieldRole::Motion);
    const int rotationField = FieldWithRole(m.layout, FieldRole::Rotation);
    if (motionField < 0) {
        if constexpr (S::kIsWriting) {
            // A pose that is not a pose is not sent.
            for (int i = 0; i < 3; ++i)
                if (!SaneFloat(m.position[i])) return false;
        }
        if (!SerializeQuantizedVec3(s, m.position, kPositionScale, kPositionLimit)) return false;
    }
    if (rotationField < 0) {
        bool none = m.rotation == QuatIdentity();
        if (!s.Bool(none)) return false;
        if (none) {
            m.rotation = QuatIdentity();
        } else {
            if constexpr (S::kIsWriting) {
                const float len = m.rotation.w * m.rotation.w + m.rotation.x * m.rotation.x +
                                  m.rotation.y * m.rotation.y + m.rotation.z * m.rotation.z;
                if (!(len > 0.5f && len < 1.5f)) return false;
            }
            if (!SerializeRotation(s, m.rotation)) return false;
        }
    }
    if constexpr (S::kIsReading) m.values.resize(m.layout.fields.size());
    if (m.values.size() != m.layout.fields.size()) return false;
    for (std::size_t i = 0; i < m.values.size(); ++i) {
        const std::vector<FieldValue>* recent =
            slot && table ? table->Recent(*slot, m.inputAuthority, i) : nullptr;
        if (slot) {
            int pick = -1;
            if constexpr (S::kIsWriting) {
                if (recent)
                    for (std::size_t k = 0; k < recent->size(); ++k)
                        if ((*recent)[k] == m.values[i]) {
                            pick = static_cast<int>(k);
                            break;
                        }
            }
            bool repeat = pick >= 0;
            if (!s.Bool(repeat)) return false;
            if (repeat) {
                if (!s.Int(pick, 0, SpawnTemplateTable::kRecentValues - 1)) return false;
                if constexpr (S::kIsReading) {
                    if (!recent || static_cast<std::size_t>(pick) >= recent->size()) return false;
                    m.values[i] = (*recent)[static_cast<std::size_t>(pick)];
                }
                continue;
            }
        }
        if constexpr (S::kIsReading) {
            if (!ReadField(s, m.layout.fields[i], m.values[i])) return false;
        } else {
            if (!WriteField(s, m.values[i])) return false;
        }
    }
    if constexpr (S::kIsReading) {
        if (motionField >= 0) {
            ReadStream in(m.values[static_cast<std::size_t>(motionField)].bytes);
            if (!SerializeQuantizedVec3(in, m.position, kPositionScale, kPositionLimit))
                return false;
        }
        if (rotationField >= 0) {
            ReadStream in(m.values[static_cast<std::size_t>(rotationField)].bytes);
            if (!SerializeRotation(in, m.rotation)) return false;
        }
    }
    return true;
}

struct RpcMessage {
    NetworkId id;
    std::uint8_t index = 0;
    std::vector<std::uint8_t> args;
    PlayerId sender;  ///< set by the relay
};

template <class S>
bool SerializeRpc(S& s, RpcMessage& m) {
    if (!SerializeId(s, m.id) || !s.Int(m.index, 0, kMaxRpcs - 1)) return false;
    // Most calls (a shot, a special) carry no arguments: one bit says so.
    bool hasArgs = !m.args.empty();
    if (!s.Bool(hasArgs)) return false;
    if (hasArgs) {
        if (!s.Blob(m.args, kMaxRpcArgBytes)) return false;
        if (S::kIsReading && m.args.empty()) return false;
    } else if constexpr (S::kIsReading) {
        m.args.clear();
    }
    return SerializePlayer(s, m.sender);
}

/// Every reliable message, as one tagged record.
struct Message {
    MessageType type = MessageType::Hello;
    std::uint16_t version = 0;       // Hello
    bool resume = false;             // Hello (asks for `player` back), Welcome (it was given back)
    ResumeToken token{};             // Hello when resuming, Welcome
    std::uint16_t holdSeconds = 0;   // Welcome
    PlayerId player;                 // Welcome, PlayerJoined, PlayerLeft, PlayerHeld, PlayerResumed
    PlayerId master;                 // Welcome, PlayerLeft, PlayerHeld, Resumed
    std::uint8_t maxPlayers = 0;     // Welcome
    std::string text;                // Welcome name, Hello pilot, reasons, Notice text
    std::vector<std::uint8_t> salt;  // Challenge
    std::vector<std::uint8_t> nonce;  // Challenge
    std::vector<std::uint8_t> proof;  // Answer
    SpawnMessage spawn;               // Spawn
    NetworkId id;                     // Despawn, Release
    RpcMessage rpc;                   // Rpc
    std::uint32_t ipv4 = 0;           // Heir (host byte order)
    std::uint16_t port = 0;           // Heir, Standby
    std::uint16_t lastPlayer = 0;     // HeirKey
};

template <class S>
bool SerializeMessage(S& s, Message& m, SpawnContext* spawns = nullptr) {
    int type = static_cast<int>(m.type);
    if (!s.Int(type, 1, kLastMessageType)) return false;
    m.type = static_cast<MessageType>(type);
    switch (m.type) {
        case MessageType::Hello:
            if (!s.Int(m.version, 0, 65535) || !s.String(m.text, kMaxPilotNameBytes) ||
                !s.Bool(m.resume))
                return false;
            return !m.resume || (SerializePlayer(s, m.player) && m.player.IsValid() &&
                                 s.Bytes(m.token.data(), m.token.size()));
        case MessageType::Challenge:
            if (!s.Blob(m.salt, kChallengeSaltBytes) || !s.Blob(m.nonce, kChallengeNonceBytes))
                return false;
            return m.salt.size() == kChallengeSaltBytes && m.nonce.size() == kChallengeNonceBytes;
        case MessageType::Answer:
            if (!s.Blob(m.proof, kChallengeAnswerBytes)) return false;
            return m.proof.empty() || m.proof.size() == kChallengeAnswerBytes;
        case MessageType::Notice:
            return s.String(m.text, kMaxNoticeBytes);
        case MessageType::Removed:
            return s.String(m.text, kMaxReasonBytes);
        case MessageType::Welcome:
            return SerializePlayer(s, m.player) && SerializePlayer(s, m.master) &&
                   s.Int(m.maxPlayers, 0, 255) && s.String(m.text, kMaxReasonBytes) &&
                   s.Bytes(m.token.data(), m.token.size()) && s.Bool(m.resume) &&
                   s.Int(m.holdSeconds, 0, 65535);
        case MessageType::Refuse:
        case MessageType::Closing:
            return s.String(m.text, kMaxReasonBytes);
        case MessageType::PlayerJoined:
            return SerializePlayer(s, m.player);
        case MessageType::PlayerLeft:
        case MessageType::PlayerHeld:
            return SerializePlayer(s, m.player) && SerializePlayer(s, m.master);
        case MessageType::PlayerResumed:
            return SerializePlayer(s, m.player);
        case MessageType::Resumed:
            return SerializePlayer(s, m.master);
        case MessageType::Spawn:
            return SerializeSpawn(s, m.spawn, spawns);
        case MessageType::Despawn:
        case MessageType::Release:
            return SerializeId(s, m.id);
        case MessageType::Rpc:
            return SerializeRpc(s, m.rpc);
        case MessageType::Heir:
            return SerializePlayer(s, m.player) && s.Int(m.ipv4, 0, 0xFFFFFFFFll) &&
                   s.Int(m.port, 0, 65535) && s.Bytes(m.token.data(), m.token.size());
        case MessageType::Standby:
            return s.Int(m.port, 1, 65535);
        case MessageType::HeirKey:
            return SerializePlayer(s, m.player) && m.player.IsValid() &&
                   s.String(m.text, kMaxPilotNameBytes) &&
                   s.Bytes(m.token.data(), m.token.size()) && s.Int(m.lastPlayer, 0, 65535);
        case MessageType::HandOver:
            return true;
    }
    return false;
}

/// Encodes a message; empty when it does not fit kMaxMessageBytes. With `sent`, the table of
/// templates this link's messages spelled out, a spawn names a known template by index.
std::vector<std::uint8_t> EncodeMessage(Message& m, SpawnTemplateTable* sent = nullptr);
/// Decodes a message; false (and a partial `out`) on anything malformed, trailing bytes
/// included. `heard` is the table of templates the other end spelled out on this link; a
/// spawn naming one by index without it is malformed.
[[nodiscard]] bool DecodeMessage(std::span<const std::uint8_t> bytes, Message& out,
                                 SpawnTemplateTable* heard = nullptr);

}  // namespace orv::net
