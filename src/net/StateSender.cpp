#include "net/StateSender.hpp"

#include <algorithm>

#include "net/Wire.hpp"

namespace orv::net {

namespace {
constexpr std::size_t kMaxObjectsPerBlock = 4096;
}

template <class S>
bool SerializeEntryBody(S& s, const ReplicaState& state, const std::vector<bool>& mask) {
    for (bool b : mask)
        if (!s.Bits(b ? 1 : 0, 1)) return false;
    for (std::size_t i = 0; i < mask.size(); ++i)
        if (mask[i] && !WriteField(s, (*state.values)[i])) return false;
    return true;
}

template <class S>
bool SerializeStateEntry(S& s, NetworkId id, const ReplicaState& state,
                         const std::vector<bool>& mask) {
    MeasureStream body;
    SerializeEntryBody(body, state, mask);
    if (body.bitCount() >= (std::size_t{1} << kStateEntryLengthBits)) return false;
    return s.Bits(1, 1) && SerializeId(s, id) && s.Bits(body.bitCount(), kStateEntryLengthBits) &&
           SerializeEntryBody(s, state, mask);
}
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
    e.id = id;
    e.live = true;
    e.ready = !gate.has_value();
    e.fields.assign(versions.size(), Field{});
    for (std::size_t i = 0; i < versions.size(); ++i) e.fields[i].acked = versions[i];
    e.lastSent = now_;
    index_[id] = key;
    if (gate) gates_[*gate] = {id, key};
    if (!e.pending) {
        e.pending = true;
        pending_.push_back(key);
    }
}

void StateSender::Release(std::uint32_t key) {
    Entry& e = entries_[key];
    if (!e.live) return;
    if (auto it = index_.find(e.id); it != index_.end() && it->second == key) index_.erase(it);
    e.live = false;
    e.fields.clear();
    // A pending one leaves pending_ at the next Write.
    if (ownKeys_) free_.push_back(key);
}

void StateSender::Forget(NetworkId id) {
    if (auto it = index_.find(id); it != index_.end()) Release(it->second);
}

StateSender::Entry* StateSender::Find(NetworkId id, std::uint32_t key) {
    if (key >= entries_.size()) return nullptr;
    Entry& e = entries_[key];
    return e.live && e.id == id ? &e : nullptr;
}

void StateSender::MarkChanged(NetworkId id) {
    if (auto it = index_.find(id); it != index_.end()) MarkChanged(it->second, id);
}

void StateSender::MarkChanged(std::uint32_t key, NetworkId id) {
    Entry* e = Find(id, key);
    if (!e || e->pending) return;
    e->pending = true;
    pending_.push_back(key);
}

void StateSender::OnMessageAcked(std::uint16_t messageId) {
    auto it = gates_.find(messageId);
    if (it == gates_.end()) return;
    if (Entry* e = Find(it->second.id, it->second.key)) e->ready = true;
    gates_.erase(it);
}

void StateSender::OnPacketAcked(std::uint16_t sequence) {
    SentPacket& p = sent_[sequence % sent_.size()];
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
    now_ = now;
    SentPacket& record = sent_[sequence % sent_.size()];
    record.sequence = sequence;
    record.valid = true;
    record.fields.clear();
    const std::size_t begin = w.bitCount();
    if (!w.Bits(tick, 32)) return 0;
    // Only pending objects are visited; one that turns out to need nothing more leaves the
    // pending set. The others are ranked by urgency, and the most urgent go while room lasts.
    ranked_.clear();
    std::size_t kept = 0;
    for (const std::uint32_t key : pending_) {
        Entry& e = entries_[key];
        bool stays = e.live;
        if (stays && e.ready) {  // one whose spawn is not acknowledged yet waits
            auto state = lookup(e.id, key);
            if (state) {
                const auto& versions = *state->versions;
                if (e.fields.size() != versions.size()) e.fields.assign(versions.size(), Field{});
                bool lacking;
                const bool any = Unsent(e, versions, now, resendAfter, lacking);
                stays = lacking;
                // A small floor keeps even the least relevant object's urgency growing.
                const double weight = std::max(0.001, static_cast<double>(state->weight));
                if (any)
                    ranked_.push_back({(now - e.lastSent + 0.001) * weight, e.id, key, *state});
            } else {
                stays = false;
            }
        }
        if (stays)
            pending_[kept++] = key;
        else
            e.pending = false;
    }
    pending_.resize(kept);
    // A heap, not a sort: a datagram takes a handful of the hundreds that may be pending.
    auto lessUrgent = [](const Candidate& a, const Candidate& b) {
        return a.urgency != b.urgency ? a.urgency < b.urgency : a.id > b.id;
    };
    std::make_heap(ranked_.begin(), ranked_.end(), lessUrgent);
    std::size_t written = 0;
    const std::size_t budget = budgetBits > 32 ? budgetBits - 32 : 0;
    std::size_t used = 0;
    while (!ranked_.empty()) {
        std::pop_heap(ranked_.begin(), ranked_.end(), lessUrgent);
        Candidate c = ranked_.back();
        ranked_.pop_back();
        if (written == kMaxObjectsPerBlock) break;
        Entry& e = entries_[c.key];
        bool lacking;
        Unsent(e, *c.state.versions, now, resendAfter, lacking);
        MeasureStream m;
        SerializeStateEntry(m, c.id, c.state, mask_);
        // One that does not fit waits; a smaller one further down may still fit.
        // The most urgent object goes whatever the budget, so state always moves.
        const bool overBudget = written > 0 && used + m.bitCount() > budget;
        if (m.bitCount() + 1 > w.bitsLeft() || overBudget) {
            if (w.bitsLeft() < 64 || used + 64 > budget) break;
            continue;
        }
        SerializeStateEntry(w, c.id, c.state, mask_);
        used += m.bitCount();
        ++written;
        e.lastSent = now;
        const auto& versions = *c.state.versions;
        for (std::size_t i = 0; i < mask_.size(); ++i) {
            if (!mask_[i]) continue;
            record.fields.push_back({c.id, c.key, static_cast<std::uint8_t>(i), versions[i]});
            e.fields[i].sentVersion = versions[i];
            e.fields[i].sentTime = now;
        }
    }
    w.Bits(0, 1);
    return w.bitCount() - begin;
}

bool ReadStateBlock(ReadStream& r, std::uint32_t& tick, std::vector<StateEntry>& out) {
    if (!r.Bits(tick, 32)) return false;
    for (std::size_t n = 0;; ++n) {
        bool more;
        if (!r.Bool(more)) return false;
        if (!more) return true;
        if (n == kMaxObjectsPerBlock) return false;
        StateEntry e;
        std::uint64_t length;
        if (!SerializeId(r, e.id) || !r.Bits(length, kStateEntryLengthBits)) return false;
        WriteStream copy(kMaxDatagramBytes);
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
    return read == entry.body.bitCount;
}

}  // namespace orv::net
