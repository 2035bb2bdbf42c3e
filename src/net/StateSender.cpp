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
                        std::vector<std::uint32_t> versions) {
    Entry& e = entries_[id];
    e.ready = !gate.has_value();
    e.acked = std::move(versions);
    e.sentVersion.clear();
    e.sentTime.clear();
    e.lastSent = now_;
    if (gate) gates_[*gate] = id;
    pending_.insert(id);
}

void StateSender::Forget(NetworkId id) {
    entries_.erase(id);
    pending_.erase(id);
}

void StateSender::MarkChanged(NetworkId id) {
    if (entries_.contains(id)) pending_.insert(id);
}

void StateSender::OnMessageAcked(std::uint16_t messageId) {
    auto it = gates_.find(messageId);
    if (it == gates_.end()) return;
    auto e = entries_.find(it->second);
    if (e != entries_.end()) e->second.ready = true;
    gates_.erase(it);
}

void StateSender::OnPacketAcked(std::uint16_t sequence) {
    SentPacket& p = sent_[sequence % sent_.size()];
    if (!p.valid || p.sequence != sequence) return;
    for (const Sent& s : p.fields) {
        auto it = entries_.find(s.id);
        if (it == entries_.end() || s.field >= it->second.acked.size()) continue;
        // Acks may arrive out of order: keep the newest version.
        it->second.acked[s.field] = std::max(it->second.acked[s.field], s.version);
    }
    p.valid = false;
    p.fields.clear();
}

std::size_t StateSender::Write(WriteStream& w, std::uint16_t sequence, std::uint32_t tick,
                               const Lookup& lookup, double now, double resendAfter,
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
    done_.clear();
    ranked_.clear();
    std::vector<bool> mask;
    auto unsent = [&](Entry& e, const std::vector<std::uint32_t>& versions, bool& lacking) {
        mask.assign(versions.size(), false);
        bool any = false;
        lacking = false;
        for (std::size_t i = 0; i < versions.size(); ++i) {
            if (versions[i] <= e.acked[i]) continue;
            lacking = true;
            const bool inFlight =
                e.sentVersion[i] == versions[i] && now - e.sentTime[i] < resendAfter;
            if (!inFlight) {
                mask[i] = true;
                any = true;
            }
        }
        return any;
    };
    for (NetworkId id : pending_) {
        auto it = entries_.find(id);
        if (it == entries_.end()) {
            done_.push_back(id);
            continue;
        }
        Entry& e = it->second;
        if (!e.ready) continue;  // its spawn is not acknowledged yet
        auto state = lookup(id);
        if (!state) {
            done_.push_back(id);
            continue;
        }
        const auto& versions = *state->versions;
        if (e.acked.size() != versions.size()) e.acked.assign(versions.size(), 0);
        if (e.sentVersion.size() != versions.size()) {
            e.sentVersion.assign(versions.size(), 0);
            e.sentTime.assign(versions.size(), 0.0);
        }
        bool lacking;
        const bool any = unsent(e, versions, lacking);
        if (!lacking) {
            done_.push_back(id);
            continue;
        }
        if (!any) continue;
        // A small floor keeps even the least relevant object's urgency growing.
        const double weight = std::max(0.001, static_cast<double>(state->weight));
        ranked_.push_back({(now - e.lastSent + 0.001) * weight, id, &e, *state});
    }
    for (NetworkId id : done_) pending_.erase(id);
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
        bool lacking;
        unsent(*c.entry, *c.state.versions, lacking);
        MeasureStream m;
        SerializeStateEntry(m, c.id, c.state, mask);
        // One that does not fit waits; a smaller one further down may still fit.
        // The most urgent object goes whatever the budget, so state always moves.
        const bool overBudget = written > 0 && used + m.bitCount() > budget;
        if (m.bitCount() + 1 > w.bitsLeft() || overBudget) {
            if (w.bitsLeft() < 64 || used + 64 > budget) break;
            continue;
        }
        SerializeStateEntry(w, c.id, c.state, mask);
        used += m.bitCount();
        ++written;
        c.entry->lastSent = now;
        const auto& versions = *c.state.versions;
        for (std::size_t i = 0; i < mask.size(); ++i) {
            if (!mask[i]) continue;
            record.fields.push_back({c.id, static_cast<std::uint8_t>(i), versions[i]});
            c.entry->sentVersion[i] = versions[i];
            c.entry->sentTime[i] = now;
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
