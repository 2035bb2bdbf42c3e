#include <algorithm>

#include "engine/GameObject.hpp"
#include "net/NetworkBehaviour.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace orv {

using namespace net;

namespace {
template <class L>
auto FindListed(std::vector<L>& list, NetworkId id) {
    return std::lower_bound(list.begin(), list.end(), id,
                            [](const L& e, NetworkId key) { return e.id < key; });
}
template <class L>
void InsertListed(std::vector<L>& list, L entry) {
    auto it = FindListed(list, entry.id);
    if (it != list.end() && it->id == entry.id)
        *it = entry;
    else
        list.insert(it, entry);
}
template <class L>
void EraseListed(std::vector<L>& list, NetworkId id) {
    auto first = FindListed(list, id);
    auto last = first;
    while (last != list.end() && last->id == id) ++last;
    list.erase(first, last);
}
/// The loops over followers wait on memory: each behaviour, and the object it moves, lives
/// apart. Fetch the behaviours well ahead, and the objects once their behaviours are in.
template <class F>
void Prefetch(const std::vector<F>& list, std::size_t i) {
    if (i + 8 < list.size()) __builtin_prefetch(list[i + 8].behaviour);
    if (i + 4 < list.size()) __builtin_prefetch(&list[i + 4].behaviour->gameObject().transform());
}
}  // namespace

void Session::RefreshObjectLists() {
    if (!objectListsDirty_) return;
    objectListsDirty_ = false;
    ownObjects_.clear();
    remoteMovers_.clear();
    watchedObjects_.clear();
    for (auto& [id, r] : replicas_) {
        NetworkObject* o = r.local.Get();
        if (!o) continue;
        ListObject(id, r, *o);
        // Written while it was ours, or before it was attached: restored at the next step.
        if (o->localWrites_ && r.record.stateAuthority != local_) written_.emplace_back(o);
    }
}

void Session::ListObject(NetworkId id, Replica& r, NetworkObject& o) {
    if (objectListsDirty_) return;  // listed with everything else at the next refresh
    const Listed entry{id, &o, &r};
    const bool own = r.record.stateAuthority == local_;
    // Either list may hold this id under its former authority.
    EraseListed(remoteMovers_, id);
    if (own) {
        InsertListed(ownObjects_, entry);
    } else {
        EraseListed(ownObjects_, id);
        if (o.followsState_) {
            auto at = FindListed(remoteMovers_, id);
            for (NetworkBehaviour* b : o.behaviours_)
                if (b->followsState_) at = remoteMovers_.insert(at, Follower{id, b}) + 1;
        }
    }
    if (!o.watched_.empty())
        InsertListed(watchedObjects_, entry);
    else
        EraseListed(watchedObjects_, id);
}

void Session::UnlistObject(NetworkId id) {
    if (objectListsDirty_) return;
    EraseListed(ownObjects_, id);
    EraseListed(remoteMovers_, id);
    EraseListed(watchedObjects_, id);
}

void Session::FollowAuthorities(double dt) {
    // Remote objects: the authority's values stand over local writes; transforms follow.
    RefreshObjectLists();
    if (!written_.empty()) {
        const auto written = std::move(written_);
        written_.clear();
        for (const Handle<NetworkObject>& h : written) {
            NetworkObject* o = h.Get();
            if (!o || !o->localWrites_) continue;
            if (o->session_ != this || o->stateAuthority_ == local_) {
                // Its own writes stand here; listed again should it pass to another peer.
                continue;
            }
            for (NetworkedBase* p : o->properties_) p->RestoreAuthoritative();
            o->localWrites_ = false;
        }
    }
    const std::size_t n = remoteMovers_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Prefetch(remoteMovers_, i);
        remoteMovers_[i].behaviour->AfterStateReceive(dt, false);
    }
}

void Session::BeforeRender(double alpha) {
    if (!IsConnected()) return;
    RefreshObjectLists();
    const std::size_t n = remoteMovers_.size();
    for (std::size_t i = 0; i < n; ++i) {
        Prefetch(remoteMovers_, i);
        remoteMovers_[i].behaviour->BeforeRenderRemote(alpha);
    }
}

}  // namespace orv
