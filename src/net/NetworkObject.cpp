/*
 * Answers authority questions against the session's local player and gathers the object's
 * behaviours into flat lists. Collect starts by emptying those lists, so running it again rebuilds
 * them without duplicates.
 */
#include "net/NetworkObject.hpp"

#include "engine/GameObject.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/Session.hpp"

namespace orv {

bool NetworkObject::HasInputAuthority() const {
    // Without the validity check, an unset authority could equal an unset local player.
    return session_ && inputAuthority_.IsValid() && inputAuthority_ == session_->LocalPlayer();
}

bool NetworkObject::HasStateAuthority() const {
    return session_ && stateAuthority_.IsValid() && stateAuthority_ == session_->LocalPlayer();
}

void NetworkObject::OnDestroy() {
    if (session_) session_->OnObjectDestroyed(*this);
}

void NetworkObject::Collect() {
    behaviours_.clear();
    properties_.clear();
    watched_.clear();
    followsState_ = false;
    rpcs_.clear();
    layout_ = {};
    for (NetworkBehaviour* b : gameObject().GetComponentsInChildren<NetworkBehaviour>(true)) {
        // Behaviours under a nested networked object belong to that one.
        if (b->gameObject().GetComponentInParent<NetworkObject>() != this) continue;
        behaviours_.push_back(b);
        b->object_ = this;
        followsState_ = followsState_ || b->followsState_;
        for (NetworkedBase* p : b->properties()) {
            properties_.push_back(p);
            if (p->hasCallback()) watched_.push_back(p);
            // Pushed in step with properties_, so fields[i] describes properties_[i].
            layout_.fields.push_back(p->Format());
        }
        for (RpcBase* r : b->rpcs()) {
            // This list spans all behaviours, while a call's own index_ counts within one: after a
            // behaviour with two calls, the next one's call 0 sits at 2.
            rpcs_.push_back(r);
            layout_.rpcs.push_back(r->rule());
        }
    }
}

}  // namespace orv
