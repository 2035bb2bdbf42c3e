// Ballistic bodies: no Bullet body of their own; each step they fly on along their velocity
// and their contact sphere is swept along the segment against the shapes in the broadphase.
// The sphere overlap query shares the exact shape distances.
#include <algorithm>
#include <cmath>

#include "engine/Transform.hpp"
#include "physics/Collider.hpp"
#include "physics/Rigidbody.hpp"
#include "physics/bullet/BulletShapes.hpp"
#include "physics/bullet/PhysicsWorldImpl.hpp"

namespace orv::detail {

namespace {

// Non-finite input counts as 0, the sign is dropped and the result is lifted to
// kMinShapeDimension, so -2 gives 2, and 0 or NaN gives 0.001. MakeBulletShape clamps in the same
// way; if the two differ, the distances here no longer match the shapes in the broadphase.
float Dim(float v) {
    return std::max(std::isfinite(v) ? std::fabs(v) : 0.0f, kMinShapeDimension);
}

/// Signed distance from `p`, in the shape's own frame (its centre at the origin), to the shape
/// as the world builds it for this scale.
float ShapeDistance(const ColliderShape& shape, Vec3 scale, Vec3 p) {
    const Vec3 s = glm::abs(scale);
    switch (shape.kind) {
        case ColliderKind::Sphere:
            return glm::length(p) - Dim(shape.radius * std::max({s.x, s.y, s.z}));
        case ColliderKind::Box: {
            const Vec3 half{Dim(shape.size.x * s.x * 0.5f), Dim(shape.size.y * s.y * 0.5f),
                            Dim(shape.size.z * s.z * 0.5f)};
            // q is how far p lies beyond each pair of faces. Outside, the first term is the
            // distance; inside, the second is the negative depth to the nearest face. With half
            // (1,1,1), p (3,0,0) gives q (2,-1,-1) and a distance of 2, and the centre gives -1.
            const Vec3 q = glm::abs(p) - half;
            return glm::length(glm::max(q, Vec3(0.0f))) + std::min(std::max({q.x, q.y, q.z}), 0.0f);
        }
        case ColliderKind::Capsule: {
            const int axis = std::clamp(shape.direction, 0, 2);
            // A capsule has one radius, so the larger of the two scales across its axis is used.
            const float radius = Dim(shape.radius * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3]));
            // The height includes both caps: height 2 with radius 0.5 leaves a core segment
            // reaching 0.5 either way. A height below the diameter leaves no core, and the capsule
            // becomes a sphere.
            const float half = std::max(0.0f, Dim(shape.height * s[axis]) - 2.0f * radius) * 0.5f;
            Vec3 onAxis(0.0f);
            onAxis[axis] = std::clamp(p[axis], -half, half);
            return glm::length(p - onAxis) - radius;
        }
    }
    // For a kind outside the three cases the shape counts as a point at its centre.
    return glm::length(p);
}

/// Radius of a sphere about the shape's centre that holds the whole shape.
float BoundingRadius(const ColliderShape& shape, Vec3 scale) {
    const Vec3 s = glm::abs(scale);
    switch (shape.kind) {
        case ColliderKind::Sphere:
            return Dim(shape.radius * std::max({s.x, s.y, s.z}));
        case ColliderKind::Box:
            // Half the diagonal, so a box of scaled size (2,2,1) gives length(1,1,0.5) = 1.5.
            return glm::length(
                Vec3(Dim(shape.size.x * s.x), Dim(shape.size.y * s.y), Dim(shape.size.z * s.z)) *
                0.5f);
        case ColliderKind::Capsule: {
            const int axis = std::clamp(shape.direction, 0, 2);
            // The radius wins when the height is less than the diameter, where the capsule is a
            // sphere.
            return std::max(Dim(shape.height * s[axis]) * 0.5f,
                            Dim(shape.radius * std::max(s[(axis + 1) % 3], s[(axis + 2) % 3])));
        }
    }
    return kMinShapeDimension;
}

// `entry` means something only when `met` is set. `met` without `atEnd` is a sphere that touched
// and left again within the segment.
struct SegmentHit {
    bool met = false;
    float entry = 0.0f;  ///< fraction of the segment where the sphere first touches
    bool atEnd = false;  ///< still touching at the segment's end
};

/// Where a sphere of `radius` moving from `a` to `b` (both in the shape's frame) first touches
/// the shape. The distance along a segment to a convex shape is convex, so its minimum and the
/// first crossing are found by section search; a sphere has the exact answer.
SegmentHit SweepSphere(const ColliderShape& shape, Vec3 scale, Vec3 a, Vec3 b, float radius) {
    SegmentHit hit;
    const Vec3 d = b - a;
    if (shape.kind == ColliderKind::Sphere) {
        const Vec3 s = glm::abs(scale);
        // Two spheres touch when their centres are no further apart than the sum of their radii,
        // so the sweep becomes a segment against one sphere of radius `reach`.
        const float reach = Dim(shape.radius * std::max({s.x, s.y, s.z})) + radius;
        const float c = glm::dot(a, a) - reach * reach;
        hit.atEnd = glm::dot(b, b) <= reach * reach;
        // Already touching at the start: `entry` stays 0.
        if (c <= 0.0f) {
            hit.met = true;
            return hit;
        }
        const float dd = glm::dot(d, d);
        const float bd = glm::dot(a, d);
        // From outside, a sphere that stands still or whose first movement is not towards the
        // centre cannot reach it. This also keeps dd from being zero in the division below.
        if (dd <= 0.0f || bd >= 0.0f) return hit;
        const float disc = bd * bd - dd * c;
        if (disc < 0.0f) return hit;
        // The smaller root is the entry. From (-3,0,0) to (3,0,0) with reach 1: dd = 36, bd = -18,
        // c = 8, disc = 36, so t = (18 - 6) / 36 = 1/3, which is x = -1.
        const float t = (-bd - std::sqrt(disc)) / dd;
        if (t > 1.0f) return hit;
        hit.met = true;
        hit.entry = std::max(t, 0.0f);
        return hit;
    }
    // Gap between the moving sphere and the shape at fraction t; zero or less means touching.
    auto f = [&](float t) { return ShapeDistance(shape, scale, a + d * t) - radius; };
    hit.atEnd = f(1.0f) <= 0.0f;
    if (f(0.0f) <= 0.0f) {
        hit.met = true;
        return hit;
    }
    // Golden section search for the lowest gap. Each turn drops the end beside the worse probe and
    // reuses the other probe, so it costs one new distance. It stops as soon as a probe touches;
    // otherwise 28 turns narrow the bracket to about a millionth of the segment.
    float lo = 0.0f, hi = 1.0f;
    constexpr float kGolden = 0.6180340f;
    float x1 = hi - kGolden * (hi - lo), x2 = lo + kGolden * (hi - lo);
    float f1 = f(x1), f2 = f(x2);
    for (int i = 0; i < 28 && f1 > 0.0f && f2 > 0.0f; ++i) {
        if (f1 < f2) {
            hi = x2;
            x2 = x1;
            f2 = f1;
            x1 = hi - kGolden * (hi - lo);
            f1 = f(x1);
        } else {
            lo = x1;
            x1 = x2;
            f1 = f2;
            x2 = lo + kGolden * (hi - lo);
            f2 = f(x2);
        }
    }
    // Any touching fraction will do as the inner bound. When neither probe touches but the end
    // does, the end serves; when nothing touches, the sphere missed.
    float inside;
    if (f1 <= 0.0f) {
        inside = x1;
    } else if (f2 <= 0.0f) {
        inside = x2;
    } else if (hit.atEnd) {
        inside = 1.0f;
    } else {
        return hit;
    }
    // The start is known to be outside, and a convex gap crosses zero just once between there and
    // `inside`, so bisection finds the first touch. `inside` stays on the touching side
    // throughout, and 24 halvings leave an error of about 6e-8 of the segment.
    float outside = 0.0f;
    for (int i = 0; i < 24; ++i) {
        const float mid = 0.5f * (outside + inside);
        (f(mid) <= 0.0f ? inside : outside) = mid;
    }
    hit.met = true;
    hit.entry = inside;
    return hit;
}

/// The Bullet objects whose bounds meet a box.
struct Candidates final : btBroadphaseAabbCallback {
    // Must be set before the query runs. The list holds objects whose bounds meet the box, which
    // is no proof of contact, so callers test the exact shapes afterwards.
    std::vector<const btCollisionObject*>* out = nullptr;
    bool process(const btBroadphaseProxy* proxy) override {
        out->push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return true;
    }
};

struct Met {
    ColliderProxy* collider;
    SegmentHit hit;
};

/// The collider a ballistic body's contacts name: its first, or none.
const ColliderProxy* OwnShape(const BodyProxy& b) {
    return b.colliders.empty() ? nullptr : b.colliders.front();
}

}  // namespace

// Applies what was queued on the component: a written velocity replaces the old one first, then
// the queued changes add to it. Writing 10 with an acceleration of -10 and dt 0.02 gives 9.8. The
// queue is then emptied, or the next step would apply it again.
void PhysicsWorldImpl::ApplyBallisticWrites(BodyProxy& b, double dt) {
    Rigidbody& rb = *b.rb;
    if (rb.velocityWritten_) b.velocity = rb.velocity_;
    if (rb.angularVelocityWritten_) b.angularVelocity = rb.angularVelocity_;
    b.velocity += rb.pendingAcceleration_ * static_cast<float>(dt) + rb.pendingVelocityChange_;
    // Comes after the writes so that they are used up without moving a kinematic body.
    if (rb.kinematic_) b.velocity = b.angularVelocity = Vec3(0.0f);
    rb.velocityWritten_ = rb.angularVelocityWritten_ = false;
    rb.pendingAcceleration_ = rb.pendingVelocityChange_ = Vec3(0.0f);
    // No Bullet body stands behind this proxy, so there is nothing to rebuild.
    rb.settingsChanged_ = false;
    b.touched = false;
}

// Moves each ballistic body, sweeps it over the path and compares what it touches with `inside`,
// the sorted serials it was touching at the end of its last sweep. Step calls this after the
// Bullet bodies have moved, so the sweep meets them at their new poses.
void PhysicsWorldImpl::FlyBallistics(double dt, std::vector<ContactEvent>& out) {
    const float step = static_cast<float>(dt);
    std::vector<const btCollisionObject*> objects;
    std::vector<Met> met;
    std::vector<std::uint64_t> nowInside;
    for (std::size_t i = 0; i < ballistics.size(); ++i) {
        BodyProxy* b = ballistics[i].get();
        // UnregisterBody leaves an empty slot behind until Compact runs.
        if (!b) continue;
        Transform& t = *b->transform;
        // The sweep starts where the last one ended, not at the transform's present position, so a
        // position written in between is covered by the path as well.
        const Vec3 from = b->pathEnd;
        Vec3 to = t.position() + b->velocity * step;
        Quat rotation = t.rotation();
        if (b->angularVelocity != Vec3(0.0f)) {
            const Quat spin(0.0f, b->angularVelocity.x, b->angularVelocity.y, b->angularVelocity.z);
            // One first-order step of the rotation, q + dt/2 * (0, w) * q, with w in world axes.
            // The sum is longer than a unit quaternion, hence the normalize.
            rotation = glm::normalize(rotation + (spin * rotation) * (0.5f * step));
        }
        if (b->velocity != Vec3(0.0f) || rotation != t.rotation())
            t.SetPoseFromSimulation(to, rotation);
        to = t.position();  // as the transform keeps it (a parent's frame rounds it)
        b->pathEnd = to;

        const ColliderProxy* own = OwnShape(*b);
        // A body without a collider still flies but meets nothing, and what it was inside is
        // forgotten without exit events.
        if (!own) {
            b->inside.clear();
            continue;
        }
        // Read from the component, because `built` is filled by BuildBody and BuildStatic, which
        // do not run for a collider attached to a ballistic body.
        const ColliderShape shape = own->collider->shape();
        const Vec3 scale = t.lossyScale();
        // The bounding sphere stands in for the shape, so a unit cube sweeps as a sphere of radius
        // about 0.87 and can touch things its faces would miss.
        const float radius = BoundingRadius(shape, scale);
        // Both ends use the new rotation, which keeps the path of an off-centre collider a
        // straight segment.
        const Vec3 offset = rotation * (shape.center * scale);
        const Vec3 a = from + offset, z = to + offset;
        // A NaN or infinity in any term carries into the sum, so one test keeps bad values out of
        // the broadphase query. `inside` stays as it was.
        if (!std::isfinite(a.x + a.y + a.z + z.x + z.y + z.z)) continue;

        objects.clear();
        Candidates query;
        query.out = &objects;
        broadphase->aabbTest(ToBt(glm::min(a, z) - Vec3(radius)),
                             ToBt(glm::max(a, z) + Vec3(radius)), query);
        met.clear();
        // Both ends go into the collider's own frame. `built` and `builtScale` are what its Bullet
        // shape was made from, so the sweep agrees with the broadphase even if the component has
        // changed since.
        auto test = [&](ColliderProxy* c, const btTransform& xf) {
            const SegmentHit h = SweepSphere(c->built, c->builtScale, FromBt(xf.invXform(ToBt(a))),
                                             FromBt(xf.invXform(ToBt(z))), radius);
            if (h.met) met.push_back({c, h});
        };
        // A body's object stands for all its parts, so each part is tested at its own offset.
        // Triggers riding on a body have objects of their own and arrive with the collider role.
        for (const btCollisionObject* o : objects) {
            if (o->getUserIndex() == kRoleCollider) {
                auto* c = static_cast<ColliderProxy*>(o->getUserPointer());
                test(c, o->getWorldTransform());
            } else if (o->getUserIndex() == kRoleBody) {
                const auto* body = static_cast<const BodyProxy*>(o->getUserPointer());
                for (ColliderProxy* c : body->parts) test(c, o->getWorldTransform() * c->local);
            }
        }
        // Events follow the order of first touch along the path; the serial settles ties so that
        // the order does not depend on the broadphase.
        std::sort(met.begin(), met.end(), [](const Met& x, const Met& y) {
            if (x.hit.entry != y.hit.entry) return x.hit.entry < y.hit.entry;
            return x.collider->serial < y.collider->serial;
        });

        auto emit = [&](ContactEvent::Kind kind, const ColliderProxy& other) {
            // As in ContactTracker, the lower serial goes first. Point, normal and separation keep
            // their zero defaults.
            const bool ownFirst = own->serial < other.serial;
            ContactEvent e{kind, ownFirst ? own->collider : other.collider,
                           ownFirst ? other.collider : own->collider};
            out.push_back(e);
        };
        nowInside.clear();
        for (const Met& m : met) {
            const bool trigger = own->collider->isTrigger || m.collider->trigger();
            const bool wasInside =
                std::binary_search(b->inside.begin(), b->inside.end(), m.collider->serial);
            // Recorded before the skip below, or a lasting overlap would be lost from `inside` and
            // enter again next step.
            if (m.hit.atEnd) nowInside.push_back(m.collider->serial);
            if (wasInside) continue;
            emit(trigger ? ContactEvent::Kind::TriggerEnter : ContactEvent::Kind::CollisionEnter,
                 *m.collider);
            // Passed clean through within the step.
            if (!m.hit.atEnd && trigger) emit(ContactEvent::Kind::TriggerExit, *m.collider);
        }
        std::sort(nowInside.begin(), nowInside.end());
        // Serials are kept rather than pointers, because a collider may be unregistered and freed
        // between steps. Solid contacts end without an event.
        for (std::uint64_t serial : b->inside) {
            if (std::binary_search(nowInside.begin(), nowInside.end(), serial)) continue;
            auto it = colliderBySerial.find(serial);
            if (it == colliderBySerial.end()) continue;  // gone: dropped without an event
            if (own->collider->isTrigger || it->second->trigger())
                emit(ContactEvent::Kind::TriggerExit, *it->second);
        }
        b->inside.swap(nowInside);
    }
}

// Tests exact shape distances after a bounds query. Ballistic bodies have no Bullet object and are
// left to OverlapBallistics.
void PhysicsWorldImpl::OverlapShapes(Vec3 centre, float radius, std::vector<ColliderProxy*>& out) {
    std::vector<const btCollisionObject*> objects;
    Candidates query;
    query.out = &objects;
    broadphase->aabbTest(ToBt(centre - Vec3(radius)), ToBt(centre + Vec3(radius)), query);
    auto test = [&](ColliderProxy* c, const btTransform& xf) {
        if (ShapeDistance(c->built, c->builtScale, FromBt(xf.invXform(ToBt(centre)))) <= radius)
            out.push_back(c);
    };
    for (const btCollisionObject* o : objects) {
        if (o->getUserIndex() == kRoleCollider) {
            test(static_cast<ColliderProxy*>(o->getUserPointer()), o->getWorldTransform());
        } else if (o->getUserIndex() == kRoleBody) {
            const auto* body = static_cast<const BodyProxy*>(o->getUserPointer());
            for (ColliderProxy* c : body->parts) test(c, o->getWorldTransform() * c->local);
        }
    }
}

// A lower rank wins, and an equal one wins only against a found collider with a higher serial, so
// the result does not depend on the visiting order. With a starting limit of 5 and nothing found,
// rank 5 loses and 3 wins. A NaN rank fails both comparisons.
bool PhysicsWorldImpl::OverlapBest::Contends(ColliderProxy& c, const PhysicsWorld::OverlapRank& fn,
                                             float& r) const {
    r = fn(*c.collider, rank);
    if (r < rank) return true;
    return found && r == rank && c.serial < found->serial;
}

void PhysicsWorldImpl::BestOverlapShape(Vec3 centre, float radius,
                                        const PhysicsWorld::OverlapRank& rank, OverlapBest& best) {
    std::vector<const btCollisionObject*> objects;
    Candidates query;
    query.out = &objects;
    broadphase->aabbTest(ToBt(centre - Vec3(radius)), ToBt(centre + Vec3(radius)), query);
    auto test = [&](ColliderProxy* c, const btTransform& xf) {
        float r;
        // Ranking comes first and spares the distance test for colliders that cannot win. The rank
        // function may therefore see colliders whose bounds meet the query but whose shapes do
        // not.
        if (!best.Contends(*c, rank, r)) return;
        if (ShapeDistance(c->built, c->builtScale, FromBt(xf.invXform(ToBt(centre)))) <= radius)
            best.Take(*c, r);
    };
    for (const btCollisionObject* o : objects) {
        if (o->getUserIndex() == kRoleCollider) {
            test(static_cast<ColliderProxy*>(o->getUserPointer()), o->getWorldTransform());
        } else if (o->getUserIndex() == kRoleBody) {
            const auto* body = static_cast<const BodyProxy*>(o->getUserPointer());
            for (ColliderProxy* c : body->parts) test(c, o->getWorldTransform() * c->local);
        }
    }
}

// Looks at every ballistic body in turn, since the broadphase does not hold them, and continues
// from the best that BestOverlapShape left.
void PhysicsWorldImpl::BestOverlapBallistic(Vec3 centre, float radius,
                                            const PhysicsWorld::OverlapRank& rank,
                                            OverlapBest& best) {
    for (const auto& b : ballistics) {
        if (!b) continue;
        ColliderProxy* own = b->colliders.empty() ? nullptr : b->colliders.front();
        if (!own) continue;
        float r;
        if (!best.Contends(*own, rank, r)) continue;
        if (own->collider->IsDestroying() || !own->collider->isActiveAndEnabled()) continue;
        const Transform& t = *b->transform;
        const ColliderShape shape = own->collider->shape();
        const Vec3 scale = t.lossyScale();
        const Vec3 at = t.position() + t.rotation() * (shape.center * scale);
        const float reach = radius + BoundingRadius(shape, scale);
        // Squared lengths save the root: radius 1 and bounding radius 0.5 touch up to a squared
        // distance of 2.25.
        if (glm::dot(at - centre, at - centre) <= reach * reach) best.Take(*own, r);
    }
}

// Uses the same bounding sphere test as BestOverlapBallistic; change both together, or the two
// queries disagree about what overlaps.
void PhysicsWorldImpl::OverlapBallistics(Vec3 centre, float radius,
                                         std::vector<ColliderProxy*>& out) {
    for (const auto& b : ballistics) {
        if (!b) continue;
        ColliderProxy* own = b->colliders.empty() ? nullptr : b->colliders.front();
        if (!own || own->collider->IsDestroying() || !own->collider->isActiveAndEnabled()) continue;
        const Transform& t = *b->transform;
        const ColliderShape shape = own->collider->shape();
        const Vec3 scale = t.lossyScale();
        const Vec3 at = t.position() + t.rotation() * (shape.center * scale);
        const float reach = radius + BoundingRadius(shape, scale);
        if (glm::dot(at - centre, at - centre) <= reach * reach) out.push_back(own);
    }
}

}  // namespace orv::detail
