#pragma once
// The sending half of state replication over one link. The receiver's acknowledgements say
// which field versions it holds; each datagram carries fields newer than that, for the
// objects the receiver already knows (its spawn was acknowledged), within a byte budget: the
// objects that waited longest, weighted by how much they matter to this receiver, go first,
// and the rest wait (their urgency keeps growing, so none is starved). A lost datagram needs
// no resend logic: its fields stay unacknowledged.
//
// What a Write costs follows what it sends and what changed, not how much is pending: pending
// objects wait in a few queues by weight class (weights a factor of about 1.4 apart), each in
// order of when the object was last sent, so the most urgent is always at one of the queues'
// heads. A changed object joins its queue once, when it stops being up to date; weights are
// looked at again a slice of the pending objects per Write, and whenever one is sent.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "net/FieldLayout.hpp"
#include "net/NetworkId.hpp"
#include "net/Stream.hpp"

namespace orv::net {

/// An object's current field values and their change counts, as a sender holds them.
struct ReplicaState {
    const ObjectLayout* layout = nullptr;
    const std::vector<FieldValue>* values = nullptr;
    const std::vector<std::uint32_t>* versions = nullptr;
    /// How much the object matters to the receiver (near, large, looked at): its update's
    /// urgency grows this much faster with the time since it was last sent.
    float weight = 1.0f;
};

class StateSender {
public:
    /// What Track uses when its caller keeps no dense numbering of its objects.
    static constexpr std::uint32_t kAnyKey = UINT32_MAX;

    /// Starts tracking an object whose spawn went out as message `gate` holding `versions`.
    /// `key` is the caller's small, dense number for the object (reused once the object is
    /// gone); with it MarkChanged and the keyed lookup cost no search. Without one the sender
    /// numbers its objects itself.
    void Track(NetworkId id, std::optional<std::uint16_t> gate, std::vector<std::uint32_t> versions,
               std::uint32_t key = kAnyKey);
    void Forget(NetworkId id);
    bool IsTracked(NetworkId id) const { return index_.contains(id); }
    /// The same for an object tracked under `key`, without a search.
    bool IsTracked(std::uint32_t key, NetworkId id) const {
        return key < entries_.size() && entries_[key].live && entries_[key].id == id;
    }
    /// A field of the object has a new version: the next Write looks at it again. Objects
    /// nobody marks cost a Write nothing.
    void MarkChanged(NetworkId id);
    /// The same for an object tracked under `key`, without a search; ignored when `key` holds
    /// another object.
    void MarkChanged(std::uint32_t key, NetworkId id);
    /// Objects that may still hold fields the receiver lacks (changed, or sent and unacked).
    std::size_t pendingCount() const { return pendingCount_; }
    void OnMessageAcked(std::uint16_t messageId);
    void OnPacketAcked(std::uint16_t sequence);

    using Lookup = std::function<std::optional<ReplicaState>(NetworkId)>;
    /// A lookup that is also given the key the object was tracked under.
    using KeyedLookup = std::function<std::optional<ReplicaState>(NetworkId, std::uint32_t)>;
    /// Writes the state block for datagram `sequence`: `tick`, then the pending objects that
    /// `lookup` yields and that have unacknowledged fields, most urgent first (seconds since
    /// the object was last sent times its weight), as many as fit in the stream and in
    /// `budgetBits` (the most urgent one goes even beyond the budget, so state never stalls). An
    /// object `lookup` does not yield is not sent and stops being pending. A field already sent
    /// within `resendAfter` seconds waits for its acknowledgement. Returns the bits written.
    std::size_t Write(WriteStream& w, std::uint16_t sequence, std::uint32_t tick,
                      const Lookup& lookup, double now, double resendAfter,
                      std::size_t budgetBits = SIZE_MAX);
    std::size_t Write(WriteStream& w, std::uint16_t sequence, std::uint32_t tick,
                      const KeyedLookup& lookup, double now, double resendAfter,
                      std::size_t budgetBits = SIZE_MAX);

private:
    struct Field {
        std::uint32_t acked = 0;        // the newest version the receiver acknowledged
        std::uint32_t sentVersion = 0;  // the version last sent, and when
        double sentTime = 0.0;
    };
    struct Entry {
        NetworkId id;
        bool live = false;
        bool ready = false;    // its spawn is acknowledged
        bool pending = false;  // it may lack something: listed, and queued once weighed
        bool listed = false;   // in pending_ (which may still hold it after it stopped pending)
        bool queued = false;   // in queues_[weightClass], under (lastSent, key)
        std::uint8_t weightClass = 0;
        std::vector<Field> fields;
        double lastSent = 0.0;  // when any of its fields last went out (or it was tracked)
    };
    static constexpr int kWeightClasses = 25;
    using Queue = std::set<std::pair<double, std::uint32_t>>;
    struct Sent {
        NetworkId id;
        std::uint32_t key;
        std::uint8_t field;
        std::uint32_t version;
    };
    struct SentPacket {
        std::uint16_t sequence = 0;
        bool valid = false;
        std::vector<Sent> fields;
    };
    struct Gate {
        NetworkId id;
        std::uint32_t key;
    };
    Entry* Find(NetworkId id, std::uint32_t key);
    void Release(std::uint32_t key);
    void SetPending(std::uint32_t key, Entry& e);
    void Settle(Entry& e);  // up to date (or gone): no longer pending
    void Enqueue(std::uint32_t key, Entry& e);
    void Dequeue(std::uint32_t key, Entry& e);
    static std::uint8_t ClassOf(float weight);
    /// Marks in `mask_` the fields of `e` that `versions` has and the receiver lacks and that
    /// are not waiting for an acknowledgement; `lacking` tells whether it lacks any at all.
    bool Unsent(Entry& e, const std::vector<std::uint32_t>& versions, double now,
                double resendAfter, bool& lacking);

    // Entries by key; keys are the caller's, or handed out here from free_ when it has none.
    std::vector<Entry> entries_;
    std::unordered_map<NetworkId, std::uint32_t> index_;
    std::vector<std::uint32_t> free_;
    bool ownKeys_ = false;
    std::vector<std::uint32_t> pending_;  // keys of the entries that may lack something
    std::size_t pendingCount_ = 0;
    std::size_t sweep_ = 0;             // where in pending_ the next Write weighs again
    std::vector<std::uint32_t> fresh_;  // pending, not weighed (or not ready) yet
    Queue queues_[kWeightClasses];
    std::vector<std::uint32_t> requeue_;  // scratch: taken off a queue by a Write, to go back
    std::unordered_map<std::uint16_t, Gate> gates_;
    std::vector<SentPacket> sent_ = std::vector<SentPacket>(1024);
    std::vector<bool> mask_;  // scratch: the fields of one entry to send
    double now_ = 0.0;        // of the latest Write, for objects tracked after it
};

/// How long a sent field waits for its acknowledgement before it goes again: a little over a
/// round trip, but never long, so that on a slow and lossy link a lost field is not a whole
/// round trip late per try.
inline double StateResendAfter(double rtt) {
    const double wait = rtt * 1.25 + 0.02;
    return wait < 0.06 ? 0.06 : (wait > 0.2 ? 0.2 : wait);
}

/// Bits of an entry's length field: room for anything a datagram can hold.
inline constexpr int kStateEntryLengthBits = 14;

/// One object's entry of a state block, not yet decoded: a receiver that does not know the
/// object (its spawn is still on the way) can hold it, or drop it alone.
struct StateEntry {
    NetworkId id;
    FieldValue body;  ///< the changed mask and the changed fields' bits
};

/// One object's update, decoded with its layout.
struct StateUpdate {
    NetworkId id;
    std::vector<std::pair<std::uint8_t, FieldValue>> fields;
};

/// Reads a state block's framing: its tick and every entry. Nothing is applied here, and no
/// layout is needed, so one entry a receiver cannot use costs it nothing else.
[[nodiscard]] bool ReadStateBlock(ReadStream& r, std::uint32_t& tick, std::vector<StateEntry>& out);

/// Decodes an entry with its object's layout; false when the bits do not fit the layout.
[[nodiscard]] bool DecodeStateEntry(const StateEntry& entry, const ObjectLayout& layout,
                                    StateUpdate& out);

/// Writes (or measures) one object's entry of a state block.
template <class S>
bool SerializeStateEntry(S& s, NetworkId id, const ReplicaState& state,
                         const std::vector<bool>& mask);

}  // namespace orv::net
