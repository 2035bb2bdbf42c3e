/*
 * Carries replicated field values between live objects, the records in replicas_ and the
 * connection. On the way out, CaptureOwnValues copies changed properties into the records and
 * raises their versions, Flush sends queued spawns and hands each one sent to stateSender_, and
 * SendDatagram lets stateSender_ write what the receiver still lacks. On the way in,
 * ApplyStateEntry stores newer fields in the record and then in the object, if there is one.
 * Entries that arrive ahead of their spawn wait in held_ until they are released or expire.
 */
#include <algorithm>
#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace orv {

using namespace net;

void Session::ApplyValues(Replica& r, const std::vector<FieldValue>& values) {
    NetworkObject* o = r.local.Get();
    if (!o) return;
    // Stops at the shorter of the two lists. A value that fails to read is counted and logged, and
    // the ones after it are still applied.
    for (std::size_t i = 0; i < values.size() && i < o->properties_.size(); ++i) {
        ReadStream in(values[i].bytes);
        if (!o->properties_[i]->ReadAuthoritative(in)) {
            ++stats_.badMessages;
            runtime_.log().Warning("[Session] Ignored a bad value for property " +
                                   std::to_string(i) + " of '" + o->gameObject().name() + "'");
        }
    }
}

void Session::CaptureOwnValues() {
    RefreshObjectLists();
    for (const Listed& e : ownObjects_) {
        const NetworkId id = e.id;
        Replica& r = *e.replica;
        NetworkObject* o = e.object;
        for (std::size_t i = 0; i < o->properties_.size() && i < r.record.values.size(); ++i) {
            WriteStream w(kMaxStringFieldBytes + 8);
            o->properties_[i]->Write(w);
            FieldValue v;
            v.bitCount = static_cast<std::uint16_t>(w.bitCount());
            v.bytes = w.Take();
            // An unchanged value must not raise its version, because stateSender_ compares
            // versions, not values: with version 4 acknowledged, a change makes it 5 and the field
            // is due again.
            if (v == r.record.values[i]) continue;
            r.record.values[i] = std::move(v);
            ++r.versions[i];
            stateSender_.MarkChanged(id);
        }
    }
}

void Session::Flush() {
    // The queue is taken whole first, so anything queued while this loop sends waits for the next
    // Flush. Items left over when the loop returns early are dropped with the local list.
    auto items = std::move(outgoing_);
    outgoing_.clear();
    for (Outgoing& item : items) {
        if (!connection_) return;
        if (item.kind == Outgoing::Kind::Message) {
            SendToRelay(std::move(item.message));
            continue;
        }
        auto it = replicas_.find(item.id);
        if (it == replicas_.end()) continue;
        Replica& r = it->second;
        // The object may have moved since its spawn was queued, so the pose is taken now; without
        // a live object the record's last pose goes out.
        if (NetworkObject* o = r.local.Get()) {
            r.record.position = o->transform().position();
            r.record.rotation = o->transform().rotation();
        }
        Message m;
        m.type = MessageType::Spawn;
        m.spawn = r.record;
        auto bytes = EncodeMessage(m);
        if (bytes.empty()) {
            runtime_.log().Error("[Session] The spawn of \"" + r.record.templateName +
                                 "\" is too large to send; it stays on this peer only");
            continue;
        }
        auto messageId = connection_->SendMessage(std::move(bytes));
        if (!messageId) {
            Close("The connection to the session host fell behind", false);
            return;
        }
        r.announced = true;
        // The spawn carried the record's current values, so its versions count as already
        // received. The message id is the gate: no field state goes out for this object until that
        // message is acknowledged.
        stateSender_.Track(item.id, messageId, r.versions);
    }
}

void Session::FrameEnd(double) {
    if (!IsConnected()) return;
    RefreshObjectLists();
    // A snapshot: callbacks may spawn, despawn or destroy. Objects are freed only at the end
    // of the frame (or when the scene goes, which the destroyed count shows), so the pointers
    // hold while nothing was destroyed; after that each is looked up again.
    const std::vector<Listed> objects = watchedObjects_;
    const std::uint64_t destroyedBefore = objectsDestroyed_;
    for (const Listed& e : objects) {
        NetworkObject* o = e.object;
        if (objectsDestroyed_ != destroyedBefore && !StillHeld(e.id, o)) continue;
        for (std::size_t i = 0; i < o->watched_.size(); ++i) {
            NetworkedBase* p = o->watched_[i];
            if (!p->PollChanged()) continue;
            p->RunCallback();
            // The callback that just ran may have removed this very object, so it is checked again
            // before the loop condition reads its watched_ list.
            if (objectsDestroyed_ != destroyedBefore && !StillHeld(e.id, o)) break;
        }
    }
}

bool Session::StillHeld(NetworkId id, const NetworkObject* o) const {
    auto it = replicas_.find(id);
    // The pointer is only compared, not followed, so it may refer to an object already freed. A
    // different object under the same id also fails the test.
    return it != replicas_.end() && it->second.local.Get() == o;
}

void Session::SendDatagram(double now) {
    // Rounding goes through a signed 64-bit integer and keeps the low 32 bits, so tick 4294967297
    // is sent as 1.
    if (!connection_ || !transportConnected_ || !transport_) return;
    // The session clock wraps like the relay's (a hostile relay may send any tick).
    const auto tick = static_cast<std::uint32_t>(
        static_cast<std::uint64_t>(std::llround(SessionTick())) & 0xFFFFFFFFu);
    auto datagram = connection_->WritePacket(now, [&](WriteStream& w, std::uint16_t seq) {
        // Before the session is connected the packet still goes out, just without a state block.
        if (!IsConnected()) return;
        stateSender_.Write(
            w, seq, tick,
            [&](NetworkId id) -> std::optional<ReplicaState> {
                auto it = replicas_.find(id);
                // An object whose state authority is now another peer yields nothing, which makes
                // stateSender_ stop treating it as pending.
                if (it == replicas_.end() || it->second.record.stateAuthority != local_)
                    return std::nullopt;
                return ReplicaState{&it->second.record.layout, &it->second.record.values,
                                    &it->second.versions};
            },
            now, StateResendAfter(connection_->rtt()));
    });
    stats_.bytesSent += datagram.size();
    ++stats_.datagramsSent;
    meter_.Sent(now, datagram.size());
    transport_->Send(0, datagram);
    transport_->Flush();
}

void Session::ApplyStateEntry(const StateEntry& entry, std::uint64_t number) {
    auto it = replicas_.find(entry.id);
    if (it == replicas_.end() || it->second.record.stateAuthority == local_) return;
    Replica& r = it->second;
    StateUpdate u;
    // The whole entry is decoded before any field is stored, so a malformed one changes nothing in
    // the record.
    if (!DecodeStateEntry(entry, r.record.layout, u)) {
        ++stats_.badMessages;
        return;
    }
    if (r.fieldNumbers.size() != r.record.values.size())
        r.fieldNumbers.assign(r.record.values.size(), 0);
    NetworkObject* o = r.local.Get();
    for (auto& [field, value] : u.fields) {
        // A late datagram never takes a field back to an older value.
        if (number <= r.fieldNumbers[field]) continue;
        r.fieldNumbers[field] = number;
        r.record.values[field] = std::move(value);
        if (!o || field >= o->properties_.size()) continue;
        ReadStream in(r.record.values[field].bytes);
        if (!o->properties_[field]->ReadAuthoritative(in)) ++stats_.badMessages;
    }
}

void Session::HoldState(StateEntry entry, std::uint64_t number, double now) {
    // Its spawn is still on the way (or it is gone): kept a moment, never held against the
    // rest of the datagram.
    ++stats_.heldState;
    // Bounds the memory held for spawns that may not come: when full, the oldest entry makes room
    // for the new one.
    if (held_.size() >= kMaxHeldState) {
        held_.pop_front();
        ++stats_.droppedState;
    }
    held_.push_back({std::move(entry), number, now});
}

void Session::ReleaseHeldState(NetworkId id) {
    // Call this once the replica is in replicas_; the entries leave held_ first, and
    // ApplyStateEntry discards those whose id it can't find.
    std::vector<HeldState> mine;
    std::erase_if(held_, [&](HeldState& h) {
        if (h.entry.id != id) return false;
        mine.push_back(std::move(h));
        return true;
    });
    for (const HeldState& h : mine) ApplyStateEntry(h.entry, h.number);
}

void Session::ExpireHeldState(double now) {
    // Entries are appended in order of arrival, so the front is the oldest and the loop can stop
    // at the first one still young enough.
    while (!held_.empty() && now - held_.front().at > kHoldStateSeconds) {
        held_.pop_front();
        ++stats_.droppedState;
    }
}

}  // namespace orv
