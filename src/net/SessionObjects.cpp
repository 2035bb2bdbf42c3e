/*
 * Ties live scene objects to the session's replica table, from creation to removal. Spawn and
 * AttachSceneObjects each make a replica, queue its Spawn entry in outgoing_ and hand the object
 * to Attach, which links the two and runs the behaviours' Spawned. Despawn and OnObjectDestroyed
 * undo this: they withdraw a Spawn entry that has not been announced, or queue a message for one
 * that has. CaptureScenePlaced must run before AttachSceneObjects, which walks the list it fills.
 */
#include <algorithm>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"
#include "net/SessionRules.hpp"
#include "net/SessionText.hpp"

namespace orv {

using namespace net;

// Null has two meanings here: the id is unknown, or its replica outlived the local object.
NetworkObject* Session::Find(NetworkId id) const {
    auto it = replicas_.find(id);
    return it == replicas_.end() ? nullptr : it->second.local.Get();
}

// Replicas whose local object is gone are skipped, so the result can be shorter than the replica
// table.
std::vector<NetworkObject*> Session::Objects() const {
    std::vector<NetworkObject*> out;
    for (auto& [id, r] : replicas_)
        if (NetworkObject* o = r.local.Get()) out.push_back(o);
    return out;
}

// ---- Spawning -------------------------------------------------------------------------------

void Session::Attach(NetworkObject& o, Replica& r, bool remote) {
    // The object takes its identity from the record, so the caller fills the record first.
    // `remote` sets which way values flow: true writes the record's values into the object, false
    // fills the record from the object's properties. OnResumeSpawn passes true even for this
    // peer's own objects, because their values come from the relay.
    o.session_ = this;
    o.id_ = r.record.id;
    o.inputAuthority_ = r.record.inputAuthority;
    o.stateAuthority_ = r.record.stateAuthority;
    o.sceneObject_ = r.record.sceneObject;
    r.local = Handle<NetworkObject>(&o);
    ListObject(r.record.id, r, o);
    // Values written before attaching would otherwise go unlisted, since OnLocalWrite adds an
    // object only when it is called.
    if (o.localWrites_) written_.emplace_back(&o);
    if (remote) {
        // Received values go in before AfterStateReceive, and both precede Spawned, so a behaviour
        // starts from the received state.
        ApplyValues(r, r.record.values);
        for (NetworkBehaviour* b : o.behaviours_)
            b->AfterStateReceive(runtime_.time().fixedDeltaTime, true);
    } else {
        r.record.layout = o.layout_;
        r.record.values.clear();
        for (NetworkedBase* p : o.properties_) {
            // A fresh stream for each property gives every field its own bytes and bit count, in
            // the order of properties_.
            WriteStream w(kMaxStringFieldBytes + 8);
            p->Write(w);
            FieldValue v;
            v.bitCount = static_cast<std::uint16_t>(w.bitCount());
            v.bytes = w.Take();
            r.record.values.push_back(std::move(v));
        }
        r.versions.assign(r.record.values.size(), 1);
    }
    // Change detection starts from the value the object arrives with.
    for (NetworkedBase* p : o.properties_) p->MarkSeen();
    // Spawned may destroy or despawn the object or change its behaviours. The loop therefore walks
    // a copy of the list and asks the handle before touching the object again.
    Handle<NetworkObject> h(&o);
    for (NetworkBehaviour* b : std::vector<NetworkBehaviour*>(o.behaviours_)) {
        if (!h.Get() || !o.IsAttached()) break;
        b->Spawned();
    }
}

// Tests the id the next Spawn would get without using it up: with nextSerial_ at 4 it asks about
// serial 5 and leaves the counter at 4.
bool Session::SpawnAllowed(PlayerId inputAuthority) const {
    return IsConnected() && CheckSpawnAuthority(local_, NetworkId{local_, nextSerial_ + 1},
                                                inputAuthority, master_) == SpawnVerdict::Allowed;
}

// Everything that can refuse the spawn comes before the serial is taken, so a failed call uses no
// id and leaves no replica or queue entry. Null means refused, failed, or destroyed during its own
// Spawned.
NetworkObject* Session::Spawn(std::string_view templateName, Vec3 position, Quat rotation,
                              PlayerId inputAuthority) {
    if (!IsConnected()) {
        ++stats_.refusedSpawns;
        runtime_.log().Warning("[Session] Spawn of " + std::string(templateName) +
                               " ignored: not in a session");
        return nullptr;
    }
    if (CheckSpawnAuthority(local_, NetworkId{local_, nextSerial_ + 1}, inputAuthority, master_) !=
        SpawnVerdict::Allowed) {
        ++stats_.refusedSpawns;
        return nullptr;
    }
    if (templateName.empty() || templateName.size() > kMaxTemplateName ||
        !runtime_.templates().Has(templateName)) {
        runtime_.log().Error("[Session] Cannot spawn unknown template \"" +
                             std::string(templateName) + "\"");
        return nullptr;
    }
    GameObject* object = runtime_.scene().Instantiate(templateName, position, rotation);
    if (!object) return nullptr;
    NetworkObject* no = object->GetComponent<NetworkObject>();
    if (!no) {
        runtime_.log().Error("[Session] Template \"" + std::string(templateName) +
                             "\" has no NetworkObject");
        runtime_.scene().Destroy(*object);
        return nullptr;
    }
    // The field and call counts exist only once Collect has run on the instance, so an oversized
    // template is found after instantiation and the new object has to be destroyed again.
    no->Collect();
    if (no->layout_.fields.size() > kMaxFields || no->layout_.rpcs.size() > kMaxRpcs) {
        runtime_.log().Error("[Session] Template \"" + std::string(templateName) +
                             "\" has too many properties or calls");
        runtime_.scene().Destroy(*object);
        return nullptr;
    }
    const NetworkId id{local_, ++nextSerial_};
    Replica& r = replicas_[id];
    r.record.id = id;
    r.record.templateName = std::string(templateName);
    r.record.inputAuthority = inputAuthority;
    r.record.stateAuthority = local_;
    r.record.position = position;
    r.record.rotation = rotation;
    // Queued before Attach because Spawned may already despawn the object, and Despawn must find
    // this entry to withdraw it.
    outgoing_.push_back({Outgoing::Kind::Spawn, id, {}});
    Handle<NetworkObject> h(no);
    Attach(*no, r, false);
    return h.Get();
}

bool Session::Despawn(NetworkObject& object) {
    if (object.session_ != this) {
        ++stats_.refusedDespawns;
        runtime_.log().Warning("[Session] Despawn of '" + object.gameObject().name() +
                               "' refused: it is not spawned in this session");
        return false;
    }
    if (!object.HasStateAuthority()) {
        ++stats_.refusedDespawns;
        runtime_.log().Warning("[Session] Despawn of '" + object.gameObject().name() + "' (" +
                               object.id_.ToString() +
                               ") refused: this peer is not its state authority (" +
                               PlayerText(object.stateAuthority_) + ")");
        return false;
    }
    const NetworkId id = object.id_;
    auto it = replicas_.find(id);
    if (it != replicas_.end()) {
        // An announced object needs a Despawn message. For one still waiting in the queue, erasing
        // its Spawn entry is enough, and nothing about it is sent.
        if (it->second.announced) {
            Message m;
            m.type = MessageType::Despawn;
            m.id = id;
            outgoing_.push_back({Outgoing::Kind::Message, id, std::move(m)});
        } else {
            std::erase_if(outgoing_, [id](const Outgoing& o) {
                return o.kind == Outgoing::Kind::Spawn && o.id == id;
            });
        }
        stateSender_.Forget(id);
        UnlistObject(id);
        replicas_.erase(it);
    }
    // The replica is already erased by now, so OnObjectDestroyed would find none for this object
    // and queue no Release on top of the Despawn.
    object.session_ = nullptr;
    runtime_.scene().Destroy(object.gameObject());
    return true;
}

void Session::OnLocalWrite(NetworkObject& object) {
    written_.emplace_back(&object);
}

void Session::OnObjectDestroyed(NetworkObject& object) {
    ++objectsDestroyed_;
    object.session_ = nullptr;
    auto it = replicas_.find(object.id_);
    // The id alone is not enough: a replica that now points to another object, or to none, must
    // not be changed by this one's end.
    if (it == replicas_.end() || it->second.local.Get() != &object) return;
    if (!it->second.announced && it->second.record.stateAuthority == local_) {
        // Never announced: it existed here only.
        const NetworkId id = object.id_;
        std::erase_if(outgoing_, [id](const Outgoing& o) {
            return o.kind == Outgoing::Kind::Spawn && o.id == id;
        });
        UnlistObject(id);
        replicas_.erase(it);
        return;
    }
    // Destroyed here only; the replica stays so later messages for it are understood and ignored.
    it->second.local = Handle<NetworkObject>();
    UnlistObject(object.id_);
    // Without a connection the replica stays, with an empty handle. FinishResume announces again
    // only objects that still have a local one, so this one is not brought back.
    if (it->second.record.stateAuthority == local_ && IsConnected()) {
        // Its state ends here: the relay forgets it (late joiners never see it, it stops
        // counting against this peer's limits); the others keep their copies.
        Message m;
        m.type = MessageType::Release;
        m.id = object.id_;
        outgoing_.push_back({Outgoing::Kind::Message, object.id_, std::move(m)});
        stateSender_.Forget(object.id_);
        replicas_.erase(it);
    }
}

// Rebuilds the list from scratch. Objects already attached are left out, and the order found here
// later decides the ids.
void Session::CaptureScenePlaced() {
    scenePlaced_.clear();
    for (NetworkObject* o : runtime_.scene().FindObjectsOfType<NetworkObject>(true)) {
        if (o->IsAttached() || o->IsDestroying()) continue;
        scenePlaced_.emplace_back(o);
    }
}

void Session::AttachSceneObjects() {
    // The connection is tested on every pass because Attach runs Spawned, which may end the
    // session midway.
    for (std::size_t i = 0; i < scenePlaced_.size() && IsConnected(); ++i) {
        NetworkObject* o = scenePlaced_[i].Get();
        if (!o || o->IsAttached()) continue;
        o->Collect();
        // The id comes from the place in the captured list: entry 0 gets serial 1, entry 2 gets
        // serial 3 even if entry 1 has been destroyed. Peers that captured the same order thus
        // arrive at the same ids.
        const NetworkId id{kNoPlayer, static_cast<std::uint32_t>(i + 1)};
        // An id that already has a replica keeps it; claiming it here would overwrite the recorded
        // state authority.
        if (replicas_.contains(id)) continue;
        Replica& r = replicas_[id];
        r.record.id = id;
        r.record.sceneObject = true;
        r.record.stateAuthority = local_;
        r.record.position = o->transform().position();
        r.record.rotation = o->transform().rotation();
        outgoing_.push_back({Outgoing::Kind::Spawn, id, {}});
        Attach(*o, r, false);
    }
}

}  // namespace orv
