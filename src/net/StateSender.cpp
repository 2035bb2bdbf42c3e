/*
 * Decides which changed fields go into each datagram, writes them, and reads such blocks back. A
 * tracked object becomes pending when marked changed; Write moves it from fresh_ into the queue of
 * its weight class, sends the most urgent objects first and notes the sent versions under the
 * packet's sequence. OnPacketAcked raises the acknowledged versions from those notes, and an
 * object stays pending until nothing is lacking. Packets are not repeated: a field not
 * acknowledged in time is sent again with its current value. On the receiving side, ReadStateBlock
 * cuts the block into entries and DecodeStateEntry reads one with its object's layout.
 */
#include "net/StateSender.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "net/Wire.hpp"

namespace orv::net {

namespace {
constexpr std::size_t kMaxObjectsPerBlock = 4096;
// Objects too large for what is left of a datagram that are passed over before it is closed.
constexpr std::size_t kMaxMisfits = 8;
}  // namespace

template <class S>
bool SerializeEntryBody(S& s, const ReplicaState& state, const std::vector<bool>& mask) {
    // One mask bit per field comes first, then the values of the set ones in field order;
    // DecodeStateEntry reads them the same way.
    for (bool b : mask)
        if (!s.Bits(b ? 1 : 0, 1)) return false;
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i] && !WriteField(s, (*state.values)[i])) return false;
    return true;
}

template <class S>
bool SerializeStateEntry(S& s, NetworkId id, const ReplicaState& state,
                         const std::vector<bool>& mask) {
    // The length precedes the body, so the body is measured first. One too long for the length
    // field is refused before anything is written.
    MeasureStream body;
    SerializeEntryBody(body, state, mask);
    if (body.bitCount() >= (std::size_t{1} << kStateEntryLengthBits)) return false;
    return s.Bits(1, 1) && SerializeId(s, id) && s.Bits(body.bitCount(), kStateEntryLengthBits) &&
           SerializeEntryBody(s, state, mask);
}
// The template is defined in this source file, so the stream types used elsewhere must be
// instantiated here.
template bool SerializeStateEntry(WriteStream&, NetworkId, const ReplicaState&,
                                  const std::vector<bool>&);
template bool SerializeStateEntry(MeasureStream&, NetworkId, const ReplicaState&,
                                  const std::vector<bool>&);

void StateSender::Track(NetworkId id, std::optional<std::uint16_t> gate,
                        std::vector<std::uint32_t> versions, std::uint32_t key) {
    if (auto known = index_.find(id); known != index_.end()) {
        if (key == kAnyKey)
            key = known->second;  // tracked again: same place, fresh state
        else if (known->second != key)
            Release(known->second);
    }
    if (key == kAnyKey) {
        // From now on Release returns keys to free_ for reuse. While callers supply every key,
        // they decide on reuse themselves.
        ownKeys_ = true;
        if (!free_.empty()) {
            key = free_.back();
            free_.pop_back();
        } else {
            key = static_cast<std::uint32_t>(entries_.size());
        }
    }
    if (key >= entries_.size()) entries_.resize(std::size_t{key} + 1);
    if (entries_[key].live && entries_[key].id != id) Release(key);  // a stale one in its place
    Entry& e = entries_[key];
    // Must come before lastSent changes below: the queue is ordered by it, and erasing with a new
    // value would miss the old element.
    Dequeue(key, e);
    e.id = id;
    e.live = true;
    e.ready = !gate.has_value();
    e.fields.assign(versions.size(), Field{});
    // The given versions count as received, so only later changes are sent.
    for (std::size_t i = 0; i < versions.size(); ++i) e.fields[i].acked = versions[i];
    e.lastSent = now_;
    index_[id] = key;
    if (gate) gates_[*gate] = {id, key};
    // SetPending does nothing for an entry that already pends. Settling first makes it list the
    // key in fresh_ again, without which the entry just taken off its queue would not get back on
    // one.
    if (e.pending) Settle(e);
    SetPending(key, e);
}

void StateSender::SetPending(std::uint32_t key, Entry& e) {
    if (e.pending) return;
    e.pending = true;
    ++pendingCount_;
    // A settled entry's key can still be in pending_ until the sweep in Write removes it; the flag
    // keeps it from being listed twice.
    if (!e.listed) {
        e.listed = true;
        pending_.push_back(key);
    }
    fresh_.push_back(key);
}

void StateSender::Settle(Entry& e) {
    if (!e.pending) return;
    e.pending = false;
    --pendingCount_;
}

std::uint8_t StateSender::ClassOf(float weight) {
    // Class c stands for weight 4 / 2^(c/2); anything heavier is class 0.
    const double w = std::max(0.001, static_cast<double>(weight));
    // Weight 1 gives -2 * log2(0.25) = 4, and 4 / 2^2 is 1 again. Weight 8 gives -2, which is
    // clamped to 0. The floor of 0.001 keeps the logarithm finite for a weight of zero.
    const long c = std::lround(-2.0 * std::log2(w / 4.0));
    return static_cast<std::uint8_t>(std::clamp(c, 0L, static_cast<long>(kWeightClasses - 1)));
}

void StateSender::Enqueue(std::uint32_t key, Entry& e) {
    if (e.queued) return;
    // While an entry is queued, its lastSent and weightClass must stay as they are, because
    // Dequeue finds the element by both.
    queues_[e.weightClass].insert({e.lastSent, key});
    e.queued = true;
}

void StateSender::Dequeue(std::uint32_t key, Entry& e) {
    if (!e.queued) return;
    queues_[e.weightClass].erase({e.lastSent, key});
    e.queued = false;
}

void StateSender::Release(std::uint32_t key) {
    Entry& e = entries_[key];
    if (!e.live) return;
    // The id may already be tracked under another key, and that mapping has to survive.
    if (auto it = index_.find(e.id); it != index_.end() && it->second == key) index_.erase(it);
    Dequeue(key, e);
    Settle(e);
    e.live = false;
    e.fields.clear();
    // Its key may stay in pending_ and fresh_ a while: Writes skip what no longer pends.
    if (ownKeys_) free_.push_back(key);
}

void StateSender::Forget(NetworkId id) {
    if (auto it = index_.find(id); it != index_.end()) Release(it->second);
}

StateSender::Entry* StateSender::Find(NetworkId id, std::uint32_t key) {
    if (key >= entries_.size()) return nullptr;
    Entry& e = entries_[key];
    // Keys are reused, so a late acknowledgement or mark may name a key that now belongs to
    // another object; the id tells them apart.
    return e.live && e.id == id ? &e : nullptr;
}

void StateSender::MarkChanged(NetworkId id) {
    if (auto it = index_.find(id); it != index_.end()) MarkChanged(it->second, id);
}

void StateSender::MarkChanged(std::uint32_t key, NetworkId id) {
    if (Entry* e = Find(id, key)) SetPending(key, *e);
}

void StateSender::OnMessageAcked(std::uint16_t messageId) {
    auto it = gates_.find(messageId);
    if (it == gates_.end()) return;
    // The key of a pending entry has stayed in fresh_ until now, so the next Write can queue it.
    if (Entry* e = Find(it->second.id, it->second.key)) e->ready = true;
    gates_.erase(it);
}

void StateSender::OnPacketAcked(std::uint16_t sequence) {
    SentPacket& p = sent_[sequence % sent_.size()];
    // The slots are shared by sequences a whole ring apart. If a newer packet has taken this one,
    // the old acknowledgement is ignored and its fields are simply sent again.
    if (!p.valid || p.sequence != sequence) return;
    for (const Sent& s : p.fields) {
        Entry* e = Find(s.id, s.key);
        if (!e || s.field >= e->fields.size()) continue;
        // Acks may arrive out of order: keep the newest version.
        e->fields[s.field].acked = std::max(e->fields[s.field].acked, s.version);
    }
    p.valid = false;
    p.fields.clear();
}

bool StateSender::Unsent(Entry& e, const std::vector<std::uint32_t>& versions, double now,
                         double resendAfter, bool& lacking) {
    // Leaves the fields to send now in mask_ and needs e.fields to be as long as versions. A field
    // at version 7 with 5 acknowledged is lacking, but if 7 was sent 0.05 s ago and resendAfter is
    // 0.2, it is not sent yet. Should it reach version 8 meanwhile, it goes at once, since 8 was
    // never sent.
    mask_.assign(versions.size(), false);
    bool any = false;
    lacking = false;
    for (std::size_t i = 0; i < versions.size(); ++i) {
        const Field& f = e.fields[i];
        if (versions[i] <= f.acked) continue;
        lacking = true;
        const bool inFlight = f.sentVersion == versions[i] && now - f.sentTime < resendAfter;
        if (!inFlight) {
            mask_[i] = true;
            any = true;
        }
    }
    return any;
}

std::size_t StateSender::Write(WriteStream& w, std::uint16_t sequence, std::uint32_t tick,
                               const Lookup& lookup, double now, double resendAfter,
                               std::size_t budgetBits) {
    return Write(w, sequence, tick,
                 KeyedLookup([&](NetworkId id, std::uint32_t) { return lookup(id); }), now,
                 resendAfter, budgetBits);
}

std::size_t StateSender::Write(WriteStream& w, std::uint16_t sequence, std::uint32_t tick,
                               const KeyedLookup& lookup, double now, double resendAfter,
                               std::size_t budgetBits) {
    // Kept for Track, which has no time argument and starts an entry's waiting time from here.
    now_ = now;
    SentPacket& record = sent_[sequence % sent_.size()];
    record.sequence = sequence;
    record.valid = true;
    record.fields.clear();
    const std::size_t begin = w.bitCount();
    if (!w.Bits(tick, 32)) return 0;

    // Objects that became pending since the last Write take their place in a queue; those
    // whose spawn is not acknowledged yet wait for it.
    std::size_t waiting = 0;
    for (const std::uint32_t key : fresh_) {
        Entry& e = entries_[key];
        if (!e.live || !e.pending || e.queued) continue;
        if (!e.ready) {
            // Waiting keys are packed to the front of the list being read; waiting never passes
            // the read position, so no unread key is overwritten.
            fresh_[waiting++] = key;
            continue;
        }
        auto state = lookup(e.id, key);
        if (!state) {
            // Without a state there is nothing to send; the object comes back only when marked
            // changed or tracked again.
            Settle(e);
            continue;
        }
        e.weightClass = ClassOf(state->weight);
        Enqueue(key, e);
    }
    fresh_.resize(waiting);
    // A slice of the pending ones is weighed again (things move), so a class is never long out
    // of date; ones that stopped pending leave the list on the way.
    const std::size_t slice = std::max<std::size_t>(32, pending_.size() / 8);
    // With 80 pending the slice is 32, with 800 it is 100, so even a long list is walked in about
    // eight Writes.
    for (std::size_t n = 0; n < slice && !pending_.empty(); ++n) {
        if (sweep_ >= pending_.size()) sweep_ = 0;
        const std::uint32_t key = pending_[sweep_];
        Entry& e = entries_[key];
        if (!e.pending) {
            e.listed = false;
            // The last key fills the gap and sweep_ stays put, so that key is looked at next
            // rather than skipped.
            pending_[sweep_] = pending_.back();
            pending_.pop_back();
            continue;
        }
        ++sweep_;
        if (!e.queued) continue;
        auto state = lookup(e.id, key);
        if (!state) {
            Dequeue(key, e);
            Settle(e);
            continue;
        }
        const std::uint8_t c = ClassOf(state->weight);
        if (c == e.weightClass) continue;
        // Dequeue picks its queue by weightClass, so it has to run before the class changes.
        Dequeue(key, e);
        e.weightClass = c;
        Enqueue(key, e);
    }

    // The most urgent is at the head of one of the queues: seconds since it was last sent
    // times its class's weight.
    static constexpr auto kClassWeight = [] {
        // Each class weighs 1/sqrt(2) of the one before: 4, 2.83, 2, 1.41, 1 and so on, matching
        // ClassOf.
        std::array<double, kWeightClasses> w{};
        double v = 4.0;
        for (double& x : w) x = v, v *= 0.70710678118654752;
        return w;
    }();
    requeue_.clear();
    std::size_t written = 0, misfits = 0;
    const std::size_t budget = budgetBits > 32 ? budgetBits - 32 : 0;
    std::size_t used = 0;
    while (written < kMaxObjectsPerBlock) {
        int best = -1;
        double bestUrgency = 0.0;
        std::uint32_t bestKey = 0;
        for (int c = 0; c < kWeightClasses; ++c) {
            if (queues_[c].empty()) continue;
            // Within a class all weights are equal, so the head, sent longest ago, is the most
            // urgent and only heads need comparing. Unsent for 0.5 s in class 0 scores about 2.0
            // and beats 1.5 s in class 4, at about 1.5. The added millisecond lets weight still
            // count when no time has passed, and equal scores go to the lower id.
            const auto& [lastSent, key] = *queues_[c].begin();
            const double urgency = (now - lastSent + 0.001) * kClassWeight[c];
            if (best < 0 || urgency > bestUrgency ||
                (urgency == bestUrgency && entries_[key].id < entries_[bestKey].id)) {
                best = c;
                bestUrgency = urgency;
                bestKey = key;
            }
        }
        if (best < 0) break;
        // Taken off for the rest of this Write, so the loop meets each object at most once; those
        // still lacking something return through requeue_ after it.
        queues_[best].erase(queues_[best].begin());
        Entry& e = entries_[bestKey];
        e.queued = false;
        auto state = lookup(e.id, bestKey);
        if (!state) {
            Settle(e);
            continue;
        }
        const auto& versions = *state->versions;
        if (e.fields.size() != versions.size()) e.fields.assign(versions.size(), Field{});
        bool lacking;
        const bool any = Unsent(e, versions, now, resendAfter, lacking);
        if (!lacking) {
            Settle(e);  // up to date: it comes back when it changes
            continue;
        }
        // Also covers objects whose fields are all in flight: the packet may be lost, so they stay
        // queued until the acknowledgement arrives.
        requeue_.push_back(bestKey);
        if (!any) continue;  // what it lacks is on the way
        MeasureStream m;
        SerializeStateEntry(m, e.id, *state, mask_);
        // One that does not fit waits; a smaller one further down may still fit, but the search
        // for it stops after a few tries. The most urgent object goes whatever the budget, so
        // state always moves.
        const bool overBudget = written > 0 && used + m.bitCount() > budget;
        // The extra bit is reserved for the end mark written after the loop.
        if (m.bitCount() + 1 > w.bitsLeft() || overBudget) {
            // Gives up when fewer than 64 bits remain in the datagram or the budget, or at the
            // ninth object that does not fit.
            if (w.bitsLeft() < 64 || used + 64 > budget || ++misfits > kMaxMisfits) break;
            continue;
        }
        SerializeStateEntry(w, e.id, *state, mask_);
        used += m.bitCount();
        ++written;
        e.lastSent = now;
        e.weightClass = ClassOf(state->weight);
        for (std::size_t i = 0; i < mask_.size(); ++i) {
            if (!mask_[i]) continue;
            // Records the version that was sent, so acknowledging 7 leaves a field that has since
            // reached 8 still due.
            record.fields.push_back({e.id, bestKey, static_cast<std::uint8_t>(i), versions[i]});
            e.fields[i].sentVersion = versions[i];
            e.fields[i].sentTime = now;
        }
    }
    // What was taken off and still lacks something goes back, sent ones at the back.
    for (const std::uint32_t key : requeue_) Enqueue(key, entries_[key]);
    // A zero where the next entry's leading one would be ends the block, even when no object was
    // written.
    w.Bits(0, 1);
    return w.bitCount() - begin;
}

bool ReadStateBlock(ReadStream& r, std::uint32_t& tick, std::vector<StateEntry>& out) {
    if (!r.Bits(tick, 32)) return false;
    for (std::size_t n = 0;; ++n) {
        bool more;
        if (!r.Bool(more)) return false;
        if (!more) return true;
        // Mirrors the writer's limit. After a false return, out may already hold the entries read
        // before the failure.
        if (n == kMaxObjectsPerBlock) return false;
        StateEntry e;
        std::uint64_t length;
        if (!SerializeId(r, e.id) || !r.Bits(length, kStateEntryLengthBits)) return false;
        WriteStream copy(kMaxDatagramBytes);
        // The body is copied undecoded, as no layout is known here, in pieces of at most 32 bits:
        // 70 bits go as 32, 32 and 6.
        for (std::uint64_t left = length; left > 0;) {
            const int take = left > 32 ? 32 : static_cast<int>(left);
            std::uint64_t bits;
            if (!r.Bits(bits, take) || !copy.Bits(bits, take)) return false;
            left -= static_cast<std::uint64_t>(take);
        }
        e.body.bitCount = static_cast<std::uint16_t>(length);
        e.body.bytes = copy.Take();
        out.push_back(std::move(e));
    }
}

bool DecodeStateEntry(const StateEntry& entry, const ObjectLayout& layout, StateUpdate& out) {
    ReadStream r(entry.body.bytes);
    out.id = entry.id;
    out.fields.clear();
    // The mask has no length of its own on the wire; its size comes from the layout, which must
    // therefore match the sender's.
    std::vector<bool> mask(layout.fields.size());
    for (std::size_t i = 0; i < mask.size(); ++i) {
        bool b;
        if (!r.Bool(b)) return false;
        mask[i] = b;
    }
    for (std::size_t i = 0; i < mask.size(); ++i) {
        if (!mask[i]) continue;
        FieldValue v;
        if (!ReadField(r, layout.fields[i], v)) return false;
        out.fields.emplace_back(static_cast<std::uint8_t>(i), std::move(v));
    }
    // The entry's length must be exactly what the layout reads.
    const std::size_t read = entry.body.bytes.size() * 8 - r.bitsLeft();
    // Compared in bits because the bytes are padded: a 13-bit body fills 2 bytes, and 3 bits left
    // over means exactly 13 were read.
    return read == entry.body.bitCount;
}

}  // namespace orv::net
