/*
 * Connects properties and remote calls to the behaviour that owns them, and through its object to
 * the session. Until NetworkObject::Collect sets object_, writes go unnoted, calls are refused and
 * the authority queries return false.
 */
#include "net/NetworkBehaviour.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"

#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace orv {

NetworkedBase::NetworkedBase(NetworkBehaviour* owner) : owner_(owner) {
    owner->properties_.push_back(this);
}

void NetworkedBase::NoteLocalWrite() {
    NetworkObject* o = owner_->object_;
    // The flag limits the session to one notice per object: further writes return here until it is
    // cleared.
    if (!o || o->localWrites_) return;
    o->localWrites_ = true;
    if (o->session_) o->session_->OnLocalWrite(*o);
}

RpcBase::RpcBase(NetworkBehaviour* owner, RpcRule rule) : owner_(owner), rule_(rule) {
    // Taken before the push, so it is this call's position in rpcs_: the third one declared gets
    // 2.
    index_ = static_cast<int>(owner->rpcs_.size());
    owner->rpcs_.push_back(this);
}

void RpcBase::Call(std::vector<std::uint8_t> args, const std::function<void()>& body) {
    Session* s = owner_->session();
    if (!s) {
        owner_->runtime().log().Warning(
            "[Session] Remote call refused: " + owner_->gameObject().name() +
            " is not spawned in a session");
        return;
    }
    s->CallRpc(*this, std::move(args), body);
}

bool NetworkBehaviour::IsSpawned() const {
    return object_ && object_->IsAttached();
}
bool NetworkBehaviour::HasInputAuthority() const {
    return object_ && object_->HasInputAuthority();
}
bool NetworkBehaviour::HasStateAuthority() const {
    return object_ && object_->HasStateAuthority();
}
Session* NetworkBehaviour::session() const {
    return object_ ? object_->session() : nullptr;
}

}  // namespace orv
