#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace orv {

using namespace net;

void Session::FollowAuthorities(double dt) {
    // Remote objects: the authority's values stand over local writes; transforms follow.
    std::vector<Handle<NetworkObject>> remote;
    for (auto& [id, r] : replicas_)
        if (r.record.stateAuthority != local_ && r.local.Get()) remote.push_back(r.local);
    for (auto& h : remote) {
        NetworkObject* o = h.Get();
        if (!o) continue;
        for (NetworkedBase* p : o->properties_) p->RestoreAuthoritative();
        for (NetworkBehaviour* b : o->behaviours_) b->AfterStateReceive(dt, false);
    }
}

void Session::BeforeRender(double alpha) {
    if (!IsConnected()) return;
    for (auto& [id, r] : replicas_) {
        if (r.record.stateAuthority == local_) continue;
        if (NetworkObject* o = r.local.Get())
            for (NetworkBehaviour* b : o->behaviours_) b->BeforeRenderRemote(alpha);
    }
}

}  // namespace orv
