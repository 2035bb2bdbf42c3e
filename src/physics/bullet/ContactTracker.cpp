/*
 * Turns Bullet's contact manifolds into enter and exit events. Each step the contact points become
 * candidates, sorted by pair and depth, and the deepest point of a pair decides whether it
 * touches. The touching pairs are then merged with those of the step before, and the differences
 * become events. Pairs noted by AddSwept come last, as an enter and an exit together. The pair
 * lists hold raw proxy pointers, so a collider that leaves must be passed to Forget before its
 * proxy is freed.
 */
#include "physics/bullet/ContactTracker.hpp"

#include <algorithm>

#include "physics/bullet/BulletShapes.hpp"
#include "physics/bullet/PhysicsWorldImpl.hpp"

namespace orv::detail {

namespace {

// A collider without a body is static, and a kinematic body is not pushed.
bool IsDynamic(const ColliderProxy& c) {
    return c.body && !c.body->kinematic;
}

}  // namespace

// Finds the collider behind a contact. BuildBody adds compound children in the order of `parts`,
// so a child index is also an index into `parts`; without a compound the index is ignored. Callers
// must handle null.
ColliderProxy* ColliderAt(const btCollisionObject* object, int index) {
    switch (object->getUserIndex()) {
        case kRoleCollider:
            return static_cast<ColliderProxy*>(object->getUserPointer());
        case kRoleBody: {
            auto* body = static_cast<BodyProxy*>(object->getUserPointer());
            if (body->parts.empty()) return nullptr;
            if (!body->compound) return body->parts.front();
            if (index < 0 || static_cast<std::size_t>(index) >= body->parts.size()) return nullptr;
            return body->parts[static_cast<std::size_t>(index)];
        }
        default:
            return nullptr;
    }
}

// Stored lower serial first, as Derive does, so that the keys compare. The key is marked as a
// trigger because SweepContinuousBodies sweeps trigger bodies only.
void ContactTracker::AddSwept(ColliderProxy* x, ColliderProxy* y) {
    if (x == y) return;
    if (y->serial < x->serial) std::swap(x, y);
    swept_.push_back({{x->serial, y->serial, true}, x, y});
}

// Binary search, so `live_` must stay sorted by key.
bool ContactTracker::WasLive(const Key& key) const {
    auto it = std::lower_bound(live_.begin(), live_.end(), key,
                               [](const Pair& p, const Key& k) { return p.key < k; });
    return it != live_.end() && it->key == key;
}

void ContactTracker::Derive(btDispatcher& dispatcher, std::vector<ContactEvent>& out) {
    candidates_.clear();
    const int manifolds = dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        const btPersistentManifold* manifold = dispatcher.getManifoldByIndexInternal(m);
        const int points = manifold->getNumContacts();
        if (points == 0) continue;
        const btCollisionObject* o0 = manifold->getBody0();
        const btCollisionObject* o1 = manifold->getBody1();
        for (int i = 0; i < points; ++i) {
            const btManifoldPoint& pt = manifold->getContactPoint(i);
            ColliderProxy* c0 = ColliderAt(o0, pt.m_index0);
            ColliderProxy* c1 = ColliderAt(o1, pt.m_index1);
            if (!c0 || !c1 || c0 == c1) continue;
            const bool trigger = c0->trigger() || c1->trigger();
            // Solid contacts count only when something in the pair is pushed.
            if (!trigger && !IsDynamic(*c0) && !IsDynamic(*c1)) continue;
            // The lower serial becomes `a`, whichever way round Bullet holds the pair; the normal
            // is flipped to match.
            const bool swap = c1->serial < c0->serial;
            ColliderProxy* a = swap ? c1 : c0;
            ColliderProxy* b = swap ? c0 : c1;
            // Bullet's normal points from object 1 towards object 0.
            const btVector3 normal = swap ? -pt.m_normalWorldOnB : pt.m_normalWorldOnB;
            candidates_.push_back({{{a->serial, b->serial, trigger}, a, b},
                                   pt.getDistance(),
                                   (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f,
                                   normal});
        }
    }
    // Groups the points of a pair and puts the deepest, with the smallest distance, first.
    std::sort(candidates_.begin(), candidates_.end(), [](const Candidate& x, const Candidate& y) {
        if (x.pair.key != y.pair.key) return x.pair.key < y.pair.key;
        return x.distance < y.distance;
    });

    // The deepest point of each pair decides whether it touches. A trigger overlaps while the
    // shapes interpenetrate; a solid contact starts on touching and lasts while its manifold
    // keeps a point, so a resting contact that the solver nudges apart does not re-enter.
    next_.clear();
    // Points into `candidates_`, which must not change until the merge below is done.
    entered_.clear();
    for (std::size_t i = 0; i < candidates_.size();) {
        const Candidate& c = candidates_[i];
        std::size_t j = i + 1;
        while (j < candidates_.size() && candidates_[j].pair.key == c.pair.key) ++j;
        i = j;
        const bool touching = c.distance <= 0.0f || (!c.pair.key.trigger && WasLive(c.pair.key));
        if (!touching) continue;
        next_.push_back(c.pair);
        if (!WasLive(c.pair.key)) entered_.push_back(&c);
    }

    // Merge the old and new pair lists, both sorted, into events in pair order.
    std::size_t oi = 0, ei = 0;
    // Only triggers report an exit; a solid pair ends silently.
    auto emitExit = [&](const Pair& p) {
        if (p.key.trigger)
            out.push_back({ContactEvent::Kind::TriggerExit, p.a->collider, p.b->collider});
    };
    auto emitEnter = [&](const Candidate& c) {
        out.push_back({c.pair.key.trigger ? ContactEvent::Kind::TriggerEnter
                                          : ContactEvent::Kind::CollisionEnter,
                       c.pair.a->collider, c.pair.b->collider, FromBt(c.point), FromBt(c.normal),
                       c.distance});
    };
    // With old pairs {1-2, 3-4} and new pairs {2-3, 3-4}, 1-2 exits, 2-3 enters and 3-4 stays
    // silent. `entered_` holds just the new pairs missing from `live_`, in the same order, so `ei`
    // keeps pace.
    for (const Pair& n : next_) {
        while (oi < live_.size() && live_[oi].key < n.key) emitExit(live_[oi++]);
        if (oi < live_.size() && live_[oi].key == n.key) {
            ++oi;
        } else {
            emitEnter(*entered_[ei++]);
        }
    }
    while (oi < live_.size()) emitExit(live_[oi++]);

    // Shapes a sweeping body passed clean through: overlapping neither before nor after.
    std::sort(swept_.begin(), swept_.end(),
              [](const Pair& x, const Pair& y) { return x.key < y.key; });
    for (std::size_t i = 0; i < swept_.size(); ++i) {
        const Pair& p = swept_[i];
        // A sweep can report a pair more than once; sorting has put the copies side by side.
        if (i > 0 && swept_[i - 1].key == p.key) continue;
        if (WasLive(p.key) ||
            std::binary_search(next_.begin(), next_.end(), p,
                               [](const Pair& x, const Pair& y) { return x.key < y.key; }))
            continue;
        out.push_back({ContactEvent::Kind::TriggerEnter, p.a->collider, p.b->collider});
        out.push_back({ContactEvent::Kind::TriggerExit, p.a->collider, p.b->collider});
    }
    swept_.clear();
    // Comes last, because the swept check still needs the old `live_`. The new list is already
    // sorted.
    live_.swap(next_);
}

void ContactTracker::Forget(std::uint64_t serial) {
    // Erasing keeps the order, so `live_` stays sorted for WasLive.
    std::erase_if(live_,
                  [serial](const Pair& p) { return p.key.a == serial || p.key.b == serial; });
}

}  // namespace orv::detail
