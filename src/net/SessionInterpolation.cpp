#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace orv {

using namespace net;

void Session::RefreshObjectLists() {
    if (!objectListsDirty_) return;
    objectListsDirty_ = false;
    ownObjects_.clear();
    remoteObjects_.clear();
    for (auto& [id, r] : replicas_)
        if (NetworkObject* o = r.local.Get())
            (r.record.stateAuthority == local_ ? ownObjects_ : remoteObjects_).push_back(o);
}

void Session::FollowAuthorities(double dt) {
    // Remote objects: the authority's values stand over local writes; transforms follow.
    RefreshObjectLists();
    for (NetworkObject* o : remoteObjects_) {
        if (o->localWrites_) {
            for (NetworkedBase* p : o->properties_) p->RestoreAuthoritative();
            o->localWrites_ = false;
        }
        for (NetworkBehaviour* b : o->behaviours_) b->AfterStateReceive(dt, false);
    }
}

void Session::BeforeRender(double alpha) {
    if (!IsConnected()) return;
    RefreshObjectLists();
    for (NetworkObject* o : remoteObjects_)
        for (NetworkBehaviour* b : o->behaviours_) b->BeforeRenderRemote(alpha);
}

}  // namespace orv
