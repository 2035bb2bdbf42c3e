/*
 * Keeps Bullet's world in step with the scene's colliders and rigidbodies. Components register
 * proxies, and Sync later attaches colliders to bodies, builds or rebuilds Bullet objects and
 * copies over poses that game code wrote. Step syncs, integrates, writes the poses back, detects
 * contacts, sweeps fast triggers and ballistic bodies, and dispatches the events. Overlap queries
 * also sync first, with a dt of zero, which leaves velocity writes queued. Unregistered proxies
 * leave null slots in the lists until the next Sync compacts them.
 */
#include "physics/bullet/PhysicsWorldImpl.hpp"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "physics/Collider.hpp"
#include "physics/Collision.hpp"
#include "physics/Rigidbody.hpp"
#include "physics/bullet/BulletShapes.hpp"

namespace orv::detail {

namespace {

// Broadphase groups: static objects never pair with each other.
constexpr int kGroupDynamic = btBroadphaseProxy::DefaultFilter;
constexpr int kGroupStatic = btBroadphaseProxy::StaticFilter;
constexpr int kGroupKinematic = btBroadphaseProxy::KinematicFilter;
constexpr int kMaskMoving = btBroadphaseProxy::AllFilter;
// The mask leaves out the static group; together with the two-way test in PairFilter, this keeps
// static pairs from being made.
constexpr int kMaskStatic = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;

// The body an object belongs to, for the body's own object as well as for triggers riding on it.
// Null for a static collider.
const void* OwnerBody(const btCollisionObject* o) {
    if (o->getUserIndex() == kRoleBody) return o->getUserPointer();
    if (o->getUserIndex() == kRoleCollider)
        return static_cast<const ColliderProxy*>(o->getUserPointer())->body;
    return nullptr;
}

}  // namespace

void SteppedWorld::performDiscreteCollisionDetection() {
    // Step detects contacts after integration, and the solver of the next step uses them. The
    // detection inside stepSimulation would repeat that work, so the flag skips it once.
    if (skipNextDetection) {
        skipNextDetection = false;
        return;
    }
    btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
}

bool PairFilter::needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const {
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
        !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
    // Parts and riders of one body must not touch each other. A null owner is static and is not
    // compared, or two ownerless objects would count as one body.
    const void* ba = OwnerBody(static_cast<const btCollisionObject*>(a->m_clientObject));
    return !ba || ba != OwnerBody(static_cast<const btCollisionObject*>(b->m_clientObject));
}

// A write to any transform in the parent chain changes the sum: serials 3 and 5 give 8, and one
// more write gives 9. Moving under another parent could give the same sum by chance, so SyncBody
// and SyncStatic compare the parent pointer too.
std::uint64_t ChainSerial(const Transform& t) {
    std::uint64_t sum = 0;
    for (const Transform* p = &t; p; p = p->parent()) sum += p->writeSerial();
    return sum;
}

PhysicsWorldImpl::PhysicsWorldImpl(Scene& s, const PhysicsWorldOptions& options) : scene(&s) {
    if (options.broadphase == Broadphase::SweepAndPrune) {
        const int proxies = std::clamp(options.maxSweepProxies, 2, 2'000'000);
        // The smaller sweep takes its proxy count as an unsigned short; larger counts go to the
        // 32-bit version.
        if (proxies < 16384) {
            broadphase =
                std::make_unique<btAxisSweep3>(ToBt(options.worldMin), ToBt(options.worldMax),
                                               static_cast<unsigned short>(proxies));
        } else {
            broadphase = std::make_unique<bt32BitAxisSweep3>(
                ToBt(options.worldMin), ToBt(options.worldMax), static_cast<unsigned int>(proxies));
        }
    } else {
        broadphase = std::make_unique<btDbvtBroadphase>();
    }
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(&filter);
    world = std::make_unique<SteppedWorld>(&dispatcher, broadphase.get(), &solver, &config);
    // Bullet adds no gravity of its own; accelerations arrive through ApplyWrites.
    world->setGravity(btVector3(0, 0, 0));
    // Static objects sleep and have their bounds updated when moved; moving ones every step.
    world->setForceUpdateAllAabbs(false);
}

PhysicsWorldImpl::~PhysicsWorldImpl() {
    // Normally empty: the scene disables its components before its systems go.
    for (auto& c : colliders) {
        if (!c) continue;
        // Objects leave the Bullet world while it still exists, and the component's pointer is
        // cleared so that it does not outlast its proxy.
        RemoveOwnObject(*c);
        c->collider->proxy_ = nullptr;
    }
    for (auto& b : bodies) {
        if (!b) continue;
        RemoveBodyFromWorld(*b);
        b->rb->proxy_ = nullptr;
    }
    for (auto& b : ballistics)
        if (b) b->rb->proxy_ = nullptr;
}

// The nearest registered Rigidbody, from the collider's own object upwards. One without a proxy is
// passed over, so the collider goes to the next body above or becomes static.
Rigidbody* PhysicsWorldImpl::OwningBody(const Collider& c) {
    for (const Transform* t = &c.transform(); t; t = t->parent()) {
        for (const auto& comp : t->gameObject().components()) {
            auto* rb = dynamic_cast<Rigidbody*>(comp.get());
            if (rb && rb->proxy_) return rb;
        }
    }
    return nullptr;
}

Rigidbody* PhysicsWorldImpl::BodyOf(const ColliderProxy& p) {
    return p.body ? p.body->rb : nullptr;
}

// ---------------------------------------------------------------- registration

void PhysicsWorldImpl::RegisterBody(Rigidbody& rb) {
    assert(!rb.proxy_);
    auto proxy = std::make_unique<BodyProxy>();
    proxy->rb = &rb;
    proxy->world = this;
    proxy->transform = &rb.transform();
    proxy->serial = rb.serial();
    proxy->velocity = rb.velocity_;
    proxy->angularVelocity = rb.angularVelocity_;
    rb.proxy_ = proxy.get();
    // Whatever was written or queued before the body joined applies at its first step.
    proxy->touched = true;
    // Sync goes through `touched` to pick up settings and writes, so the pointer must be removed
    // again if the body leaves first.
    touched.push_back(proxy.get());
    if (rb.ballistic_) {
        proxy->ballistic = true;
        // The first sweep starts here rather than at the world origin.
        proxy->pathEnd = rb.transform().position();
        ballistics.push_back(std::move(proxy));
        ++liveBallistics;
    } else {
        bodies.push_back(std::move(proxy));
        ++liveBodies;
    }
    // Colliders below may now belong to this body.
    for (Collider* c : rb.gameObject().GetComponentsInChildren<Collider>()) {
        // The flag keeps a collider from being queued twice.
        if (c->proxy_ && !c->proxy_->resolvePending) {
            c->proxy_->resolvePending = true;
            pendingResolve.push_back(c->proxy_);
        }
    }
}

void PhysicsWorldImpl::UnregisterBody(Rigidbody& rb) {
    BodyProxy* b = rb.proxy_;
    if (!b) return;
    // The component keeps the last simulated velocities.
    rb.velocity_ = rb.velocity();
    rb.angularVelocity_ = rb.angularVelocity();
    // The proxy is about to be freed and must not stay in the list.
    if (b->touched) std::erase(touched, b);
    RemoveBodyFromWorld(*b);
    // The colliders outlive their body. Each goes back to the unresolved state and is queued, so
    // the next Sync attaches it to a body further up or makes it static. `body` has to be cleared
    // here, before the proxy it points to is freed.
    for (ColliderProxy* c : b->colliders) {
        RemoveOwnObject(*c);
        c->body = nullptr;
        c->resolved = false;
        if (!c->resolvePending) {
            c->resolvePending = true;
            pendingResolve.push_back(c);
        }
    }
    rb.proxy_ = nullptr;
    const bool ballistic = b->ballistic;
    for (auto& p : ballistic ? ballistics : bodies) {
        // The slot is emptied, not erased, so the vector keeps its size and the indices in it hold
        // until Compact runs.
        if (p.get() == b) p.reset();
    }
    // Sync compares this count with the vector's size to see whether there are empty slots.
    --(ballistic ? liveBallistics : liveBodies);
}

void PhysicsWorldImpl::RegisterCollider(Collider& c) {
    assert(!c.proxy_);
    auto proxy = std::make_unique<ColliderProxy>();
    proxy->collider = &c;
    proxy->transform = &c.transform();
    proxy->serial = c.serial();
    proxy->resolvePending = true;
    c.proxy_ = proxy.get();
    pendingResolve.push_back(proxy.get());
    // Lets FlyBallistics find a collider by the serial it remembered, or learn that it is gone.
    colliderBySerial[proxy->serial] = proxy.get();
    colliders.push_back(std::move(proxy));
    ++liveColliders;
}

void PhysicsWorldImpl::UnregisterCollider(Collider& c) {
    ColliderProxy* p = c.proxy_;
    if (!p) return;
    // The tracker, the serial map, the body's lists and the queue all hold raw pointers, so each
    // must let go before the slot is reset below.
    tracker.Forget(p->serial);
    colliderBySerial.erase(p->serial);
    Detach(*p);
    std::erase(pendingResolve, p);
    c.proxy_ = nullptr;
    for (auto& q : colliders) {
        if (q.get() == p) q.reset();
    }
    --liveColliders;
}

// Runs at the start of Sync, before any loop over the lists. Sync and Step rely on it when they
// use the entries of `bodies` without a null check.
void PhysicsWorldImpl::Compact() {
    std::erase(bodies, nullptr);
    std::erase(ballistics, nullptr);
    std::erase(colliders, nullptr);
}

// Takes a collider out of its body or out of `statics` and drops its shape. It is safe to call on
// one that was never resolved, which is how Resolve uses it.
void PhysicsWorldImpl::Detach(ColliderProxy& c) {
    RemoveOwnObject(c);
    // Resolved without a body means static; only those are in the list.
    if (!c.body && c.resolved) std::erase(statics, &c);
    if (BodyProxy* b = c.body) {
        // The body's shape refers to this collider's: take it out of Bullet until rebuilt.
        RemoveBodyFromWorld(*b);
        std::erase(b->colliders, &c);
        // SyncBody rebuilds the body from the colliders that remain.
        b->dirty = true;
    }
    c.body = nullptr;
    c.resolved = false;
    c.shape.reset();
}

void PhysicsWorldImpl::Resolve(ColliderProxy& c) {
    c.resolvePending = false;
    Rigidbody* rb = OwningBody(*c.collider);
    BodyProxy* target = rb ? rb->proxy_ : nullptr;
    // The same owner as before: keep what is built.
    if (c.resolved && target == c.body) return;
    Detach(c);
    c.resolved = true;
    c.body = target;
    // A value no real chain is expected to reach, so the placement counts as stale until it is
    // refreshed.
    c.chainSerial = ~0ull;
    if (target) {
        auto& list = target->colliders;
        // Sorted by serial, so the order of parts does not depend on when colliders were attached,
        // and the first entry, which a ballistic body uses as its shape, is the oldest.
        list.insert(std::upper_bound(list.begin(), list.end(), &c,
                                     [](const ColliderProxy* x, const ColliderProxy* y) {
                                         return x->serial < y->serial;
                                     }),
                    &c);
        // A body is rebuilt once in SyncBody however many colliders join it; a static collider is
        // built at once.
        target->dirty = true;
    } else {
        BuildStatic(c);
    }
}

// ---------------------------------------------------------------- building

void PhysicsWorldImpl::RemoveOwnObject(ColliderProxy& c) {
    if (!c.object) return;
    // The world holds a plain pointer to the object, so removal must come before the reset.
    world->removeCollisionObject(c.object.get());
    c.object.reset();
}

void PhysicsWorldImpl::RemoveBodyFromWorld(BodyProxy& b) {
    // Riders are separate objects in the world and go with their body. BuildBody fills the list
    // again.
    for (ColliderProxy* r : b.riders) RemoveOwnObject(*r);
    b.riders.clear();
    if (b.inWorld) world->removeRigidBody(b.body.get());
    b.inWorld = false;
}

bool PhysicsWorldImpl::RefreshPlacement(ColliderProxy& c) {
    const Collider& col = *c.collider;
    const Transform& t = *c.transform;
    const Vec3 scale = t.lossyScale();
    // A bad template value must not put a NaN into Bullet's broadphase.
    const Vec3 center =
        std::isfinite(col.center.x) && std::isfinite(col.center.y) && std::isfinite(col.center.z)
            ? col.center
            : Vec3(0.0f);
    btTransform local;
    if (c.body) {
        // Offset within the body's (unscaled) frame, from the local poses between the two
        // objects, so it does not drift as the body moves.
        const Transform& bodyT = *c.body->transform;
        // Climbs from the collider to the body, applying each local scale, rotation and position
        // in turn. A child at (0,1,0) with scale 2 and centre (0.5,0,0) gives p = (1,1,0). The
        // loop stops below the body, whose own pose Bullet carries.
        Vec3 p = center;
        Quat r = QuatIdentity();
        for (const Transform* x = &t; x && x != &bodyT; x = x->parent()) {
            p = x->localPosition() + x->localRotation() * (x->localScale() * p);
            r = x->localRotation() * r;
        }
        // Bullet's transforms have no scale, so the body's is put into the offset: at scale 2 the
        // (1,1,0) above becomes (2,2,0).
        local = ToBt(bodyT.lossyScale() * p, r);
    } else {
        local = ToBt(t.TransformPoint(center), t.rotation());
    }
    // Must be worked out before the old values are overwritten below.
    const bool changed = !(local == c.local) || scale != c.builtScale;
    c.local = local;
    c.builtScale = scale;
    c.chainSerial = ChainSerial(t);
    c.parent = t.parent();
    return changed;
}

void PhysicsWorldImpl::BuildStatic(ColliderProxy& c) {
    // Goes first, because the object still points to the shape that is replaced further down.
    RemoveOwnObject(c);
    // Sets `builtScale` and `local`, which the next lines use.
    RefreshPlacement(c);
    c.built = c.collider->shape();
    c.shape = MakeBulletShape(c.built, c.builtScale);
    c.object = std::make_unique<btCollisionObject>();
    c.object->setCollisionShape(c.shape.get());
    c.object->setWorldTransform(c.local);
    c.object->setCollisionFlags(
        btCollisionObject::CF_STATIC_OBJECT |
        (c.built.isTrigger ? btCollisionObject::CF_NO_CONTACT_RESPONSE : 0));
    c.object->setUserIndex(kRoleCollider);
    c.object->setUserPointer(&c);
    world->addCollisionObject(c.object.get(), kGroupStatic, kMaskStatic);
    // Asleep, and without automatic bounds updates, the object costs little per step; its bounds
    // therefore have to be updated by hand here and in SyncStatic.
    c.object->forceActivationState(ISLAND_SLEEPING);
    world->updateSingleAabb(c.object.get());
    // A rebuild finds the collider already listed and must not add it twice.
    if (std::find(statics.begin(), statics.end(), &c) == statics.end()) statics.push_back(&c);
}

// Rebuilds the body whole from its component: shapes, mass, flags, riders and saved poses.
// SyncBody calls it when `dirty` is set, since a Bullet shape has its size and scale baked in.
void PhysicsWorldImpl::BuildBody(BodyProxy& b) {
    RemoveBodyFromWorld(b);
    Rigidbody& rb = *b.rb;
    const Transform& t = *b.transform;
    b.dirty = false;
    b.kinematic = rb.kinematic_;
    rb.settingsChanged_ = false;

    b.parts.clear();
    for (ColliderProxy* c : b.colliders) {
        RefreshPlacement(*c);
        c->built = c->collider->shape();
        c->shape = MakeBulletShape(c->built, c->builtScale);
        if (!c->built.isTrigger) b.parts.push_back(c);
    }
    // With no solid collider the triggers form the body's shape and it pushes nothing;
    // otherwise each trigger rides along as an object of its own.
    const bool triggerBody = b.parts.empty();
    b.triggerBody = triggerBody;
    for (ColliderProxy* c : b.colliders) {
        if (!c->built.isTrigger) continue;
        (triggerBody ? b.parts : b.riders).push_back(c);
    }

    // A body without colliders still needs a shape for Bullet to move.
    btCollisionShape* shape = &b.empty;
    b.compound.reset();
    // A single part at the origin is used directly. ColliderAt and SweepContinuousBodies take a
    // missing compound to mean just this case.
    if (b.parts.size() == 1 && b.parts[0]->local == btTransform::getIdentity()) {
        shape = b.parts[0]->shape.get();
    } else if (!b.parts.empty()) {
        // More than 8 children get Bullet's own bounds tree inside the compound.
        b.compound = std::make_unique<btCompoundShape>(b.parts.size() > 8);
        for (ColliderProxy* c : b.parts) b.compound->addChildShape(c->local, c->shape.get());
        shape = b.compound.get();
    }

    // Bullet treats zero mass as immovable, which suits a kinematic body.
    const btScalar mass = b.kinematic ? 0.0f : rb.mass_;
    btVector3 inertia(0, 0, 0);
    if (mass > 0 && !b.parts.empty()) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    // Zero thresholds, together with DISABLE_DEACTIVATION below, keep bodies from falling asleep.
    info.m_linearSleepingThreshold = 0;
    info.m_angularSleepingThreshold = 0;
    info.m_friction = 0.5f;
    info.m_restitution = 0.0f;
    b.body = std::make_unique<btRigidBody>(info);
    btRigidBody& body = *b.body;
    const Vec3 pos = t.position();
    const Quat rot = t.rotation();
    body.setWorldTransform(ToBt(pos, rot));
    body.setInterpolationWorldTransform(body.getWorldTransform());
    int flags = body.getCollisionFlags();
    // A zero-mass body starts out flagged static; the flag is swapped so that Bullet treats it as
    // one moved by code.
    if (b.kinematic)
        flags =
            (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
    if (triggerBody) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    body.setCollisionFlags(flags);
    body.setDamping(rb.linearDamping_, rb.angularDamping_);
    // The velocities carry over, so a rebuild in mid-flight does not stop the body.
    b.velocity = rb.velocity();
    b.angularVelocity = rb.angularVelocity();
    b.continuous = rb.continuous_;
    if (!b.kinematic) {
        body.setLinearVelocity(ToBt(b.velocity));
        body.setAngularVelocity(ToBt(b.angularVelocity));
    }
    // The written velocities are already in the new body. Queued accelerations and velocity
    // changes are left for ApplyWrites.
    rb.velocityWritten_ = rb.angularVelocityWritten_ = false;
    body.setUserIndex(kRoleBody);
    body.setUserPointer(&b);
    const int group = b.kinematic ? kGroupKinematic : kGroupDynamic;
    if (b.parts.empty()) {
        world->addRigidBody(&body, 0, 0);  // moves, but touches nothing
    } else {
        world->addRigidBody(&body, group, kMaskMoving);
    }
    body.forceActivationState(DISABLE_DEACTIVATION);
    b.inWorld = true;

    // Riders are kinematic objects without contact response: they report overlaps and push
    // nothing. Bullet does not move them with the body, so Step and SyncBody set their poses.
    for (ColliderProxy* r : b.riders) {
        r->object = std::make_unique<btCollisionObject>();
        r->object->setCollisionShape(r->shape.get());
        r->object->setWorldTransform(body.getWorldTransform() * r->local);
        r->object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT |
                                     btCollisionObject::CF_NO_CONTACT_RESPONSE);
        r->object->setUserIndex(kRoleCollider);
        r->object->setUserPointer(r);
        world->addCollisionObject(r->object.get(), group, kMaskMoving);
        r->object->forceActivationState(DISABLE_DEACTIVATION);
    }

    // Remembered so that the next SyncBody does not take this pose for a teleport.
    b.chainSerial = ChainSerial(t);
    b.parent = t.parent();
    // Previous and current start equal, or Render would blend in from a stale pose.
    b.prevPosition = b.currPosition = pos;
    b.prevRotation = b.currRotation = rot;
}

// ---------------------------------------------------------------- per-step sync

void PhysicsWorldImpl::SyncBody(BodyProxy& b, double dt) {
    // Reads no component state: what the Rigidbody's setters changed comes through `touched`.
    const Transform& t = *b.transform;
    const std::uint64_t chain = ChainSerial(t);
    const bool moved = chain != b.chainSerial || t.parent() != b.parent;
    if (!b.dirty) {
        // Finds changes that need a rebuild: another shape, or a collider that shifted or scaled
        // relative to the body.
        for (ColliderProxy* c : b.colliders) {
            if (c->collider->shape() != c->built) {
                b.dirty = true;
                break;
            }
            const Transform& ct = *c->transform;
            const bool colliderMoved =
                &ct == &t ? moved : (ChainSerial(ct) != c->chainSerial || ct.parent() != c->parent);
            // The chain includes the body's own ancestors, so a change may only mean that the
            // whole body moved. RefreshPlacement tells whether the offset or scale really differs.
            if (colliderMoved && RefreshPlacement(*c)) {
                b.dirty = true;
                break;
            }
        }
    }
    if (b.dirty) {
        BuildBody(b);
    } else if (moved) {
        // A teleport: game code (or a network copy) wrote the pose.
        const Vec3 pos = t.position();
        const Quat rot = t.rotation();
        const btTransform xf = ToBt(pos, rot);
        b.body->setWorldTransform(xf);
        // A kinematic body keeps its old interpolation pose, so the step derives its velocity.
        if (!b.kinematic) b.body->setInterpolationWorldTransform(xf);
        MarkMoved(*b.body);
        for (ColliderProxy* r : b.riders) {
            r->object->setWorldTransform(xf * r->local);
            MarkMoved(*r->object);
        }
        b.currPosition = pos;  // no positional interpolation across a jump
        // Without this the same teleport would be applied again at the next Sync.
        b.chainSerial = chain;
        b.parent = t.parent();
    }
    // A query only needs poses and shapes; moving the interpolation state on here would disturb
    // rendering between steps.
    if (dt <= 0.0) return;
    // Render from the last step's rotation, so a rotation written each step (look control)
    // still turns smoothly; positions restart at a teleport.
    b.prevPosition = b.currPosition;
    b.prevRotation = b.currRotation;

    // Where the sweep in SweepContinuousBodies begins.
    if (b.continuous) b.stepStart = b.body->getWorldTransform().getOrigin();
}

// A written velocity replaces the current one, then the queued changes add: 3 written, an
// acceleration of 10 over 0.02 and a change of 1 give 4.2. Writes to a kinematic body are dropped,
// and the queue is emptied either way.
void PhysicsWorldImpl::ApplyWrites(BodyProxy& b, double dt) {
    Rigidbody& rb = *b.rb;
    btRigidBody& body = *b.body;
    if (!b.kinematic) {
        if (rb.velocityWritten_) body.setLinearVelocity(ToBt(rb.velocity_));
        if (rb.angularVelocityWritten_) body.setAngularVelocity(ToBt(rb.angularVelocity_));
        if (rb.pendingAcceleration_ != Vec3(0.0f) || rb.pendingVelocityChange_ != Vec3(0.0f)) {
            const Vec3 dv =
                rb.pendingAcceleration_ * static_cast<float>(dt) + rb.pendingVelocityChange_;
            body.setLinearVelocity(body.getLinearVelocity() + ToBt(dv));
        }
        // Keeps the proxy's copy in line with Bullet before the step runs.
        b.velocity = FromBt(body.getLinearVelocity());
        b.angularVelocity = FromBt(body.getAngularVelocity());
    }
    rb.velocityWritten_ = rb.angularVelocityWritten_ = false;
    rb.pendingAcceleration_ = rb.pendingVelocityChange_ = Vec3(0.0f);
    b.touched = false;
}

void PhysicsWorldImpl::SyncStatic(ColliderProxy& c) {
    // From costly to cheap: a new shape or scale means a rebuild, an unchanged chain means no
    // work, and a plain move only needs a new pose and bounds.
    if (c.collider->shape() != c.built) {
        BuildStatic(c);
        return;
    }
    const Transform& t = *c.transform;
    if (ChainSerial(t) == c.chainSerial && t.parent() == c.parent) return;
    const Vec3 oldScale = c.builtScale;
    RefreshPlacement(c);
    if (c.builtScale != oldScale) {
        BuildStatic(c);
        return;
    }
    c.object->setWorldTransform(c.local);
    world->updateSingleAabb(c.object.get());
    MarkMoved(*c.object);
}

// Stamps the object instead of listing it. Raising `moveStamp` later makes all the old marks stale
// at once, with no loop to clear them.
void PhysicsWorldImpl::MarkMoved(btCollisionObject& o) {
    if (o.getUserIndex2() == moveStamp) return;
    o.setUserIndex2(moveStamp);
    movedObjects = true;
}

void PhysicsWorldImpl::RefreshMovedContacts() {
    // The solver works from the contacts found after the last integration. For objects that
    // were teleported since, bring their existing contacts up to date; contacts they newly
    // make are found after this step's integration, as any contact a move creates would be.
    if (movedObjects) {
        btBroadphasePairArray& pairs = world->getPairCache()->getOverlappingPairArray();
        const btNearCallback near = dispatcher.getNearCallback();
        for (int i = 0; i < pairs.size(); ++i) {
            btBroadphasePair& pair = pairs[i];
            const auto* o0 = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
            const auto* o1 = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
            // Runs the narrow phase again for existing pairs with at least one moved object, so
            // the solver does not act on contacts from before the move.
            if (o0->getUserIndex2() == moveStamp || o1->getUserIndex2() == moveStamp)
                near(pair, dispatcher, world->getDispatchInfo());
        }
    }
    movedObjects = false;
    ++moveStamp;
}

// Order matters: compacting comes first so that the loops meet no empty slots, then colliders find
// their owners, then bodies and statics catch up with the scene, and velocity writes go last, into
// bodies that have been rebuilt.
void PhysicsWorldImpl::Sync(double dt) {
    if (bodies.size() > liveBodies || ballistics.size() > liveBallistics ||
        colliders.size() > liveColliders)
        Compact();
    if (!pendingResolve.empty()) {
        auto pending = std::move(pendingResolve);
        pendingResolve.clear();
        // By serial, so that the build order does not depend on the order of the queue.
        std::sort(
            pending.begin(), pending.end(),
            [](const ColliderProxy* x, const ColliderProxy* y) { return x->serial < y->serial; });
        for (ColliderProxy* c : pending) Resolve(*c);
    }
    for (BodyProxy* b : touched) {
        // Marked before the SyncBody loop, which does the rebuild.
        if (b->rb->settingsChanged_) b->dirty = true;
    }
    // Memory-bound: each body's proxy, transform and colliders live apart, so fetch a few
    // bodies ahead.
    const std::size_t n = bodies.size();
    // The distances are staggered: a proxy is fetched 16 bodies ahead so that its fields can be
    // read at 8 ahead, and the collider fetched then can be read at 4 ahead.
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 16 < n) {
            __builtin_prefetch(bodies[i + 16].get());
            __builtin_prefetch(reinterpret_cast<const char*>(bodies[i + 16].get()) + 64);
        }
        if (i + 8 < n) {
            const BodyProxy& ahead = *bodies[i + 8];
            __builtin_prefetch(ahead.transform);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead.transform) + 64);
            if (!ahead.colliders.empty()) __builtin_prefetch(ahead.colliders.front());
        }
        if (i + 4 < n) {
            const BodyProxy& near = *bodies[i + 4];
            if (!near.colliders.empty()) {
                __builtin_prefetch(near.colliders.front()->collider);
                __builtin_prefetch(reinterpret_cast<const char*>(near.colliders.front()->collider) +
                                   64);
            }
        }
        SyncBody(*bodies[i], dt);
    }
    for (std::size_t i = 0; i < statics.size(); ++i) SyncStatic(*statics[i]);
    // Velocity writes and forces wait for the step; a query leaves them queued.
    if (dt > 0.0) {
        for (BodyProxy* b : touched) {
            if (b->ballistic)
                ApplyBallisticWrites(*b, dt);
            else
                ApplyWrites(*b, dt);
        }
        // ApplyWrites and ApplyBallisticWrites have cleared each body's own flag, so the list and
        // the flags stay in agreement.
        touched.clear();
    }
}

// ---------------------------------------------------------------- stepping

void PhysicsWorldImpl::Step(double dt) {
    // Written this way round, the test also turns away NaN.
    if (!(dt > 0.0)) return;
    Sync(dt);
    RefreshMovedContacts();
    world->skipNextDetection = true;
    // With zero substeps allowed, Bullet advances once by exactly dt and keeps no remainder.
    world->stepSimulation(static_cast<btScalar>(dt), 0, static_cast<btScalar>(dt));
    world->skipNextDetection = false;

    const std::size_t n = bodies.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i + 4 < n) {
            const BodyProxy& ahead = *bodies[i + 4];
            const char* body = reinterpret_cast<const char*>(ahead.body.get());
            for (int line = 0; line < 6; ++line) __builtin_prefetch(body + 64 * line);
            __builtin_prefetch(ahead.transform);
            __builtin_prefetch(reinterpret_cast<const char*>(ahead.transform) + 64);
        }
        BodyProxy* b = bodies[i].get();
        // Game code moves kinematic bodies, so there is no pose to read back.
        if (b->kinematic) continue;
        const btRigidBody& body = *b->body;
        const btTransform& xf = body.getWorldTransform();
        // Before detection, so that riding triggers are tested where the body now is.
        for (ColliderProxy* r : b->riders) r->object->setWorldTransform(xf * r->local);
        b->currPosition = FromBt(xf.getOrigin());
        b->currRotation = FromBt(xf.getRotation());
        b->transform->SetPoseFromSimulation(b->currPosition, b->currRotation);
        b->velocity = FromBt(body.getLinearVelocity());
        b->angularVelocity = FromBt(body.getAngularVelocity());
    }
    // Contacts as they stand after integration, so an exit lands in the step it happens.
    world->DetectNow();
    // Has to run before Derive, which turns the noted pairs into events and clears them.
    SweepContinuousBodies();

    events.clear();
    tracker.Derive(dispatcher, events);
    FlyBallistics(dt, events);
    // Last, so that callbacks see every body at its new pose.
    Dispatch();
}

namespace {

// The size is checked again on each turn because a callback may also remove components.
template <class Fn>
void DeliverTo(GameObject& object, Fn&& fn) {
    const auto& list = object.components();
    // Callbacks may add components; those hear from the next step on.
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n && i < list.size(); ++i) {
        Component* c = list[i].get();
        if (!c->IsDestroying() && c->isActiveAndEnabled()) fn(*c);
    }
}

/// To the collider's object, and to its body's object when that is another one.
template <class Fn>
void Deliver(Collider& self, Rigidbody* body, Fn&& fn) {
    GameObject& own = self.gameObject();
    DeliverTo(own, fn);
    // A collider on the body's own object would otherwise hear each event twice.
    if (body && &body->gameObject() != &own) DeliverTo(body->gameObject(), fn);
}

bool InWorld(const Collider& c) {
    return !c.IsDestroying() && c.isActiveAndEnabled();
}

}  // namespace

void PhysicsWorldImpl::Dispatch() {
    for (std::size_t i = 0; i < events.size(); ++i) {
        // A copy, so the event does not depend on `events` staying put while callbacks run.
        const ContactEvent e = events[i];
        Collider& a = *e.a;
        Collider& b = *e.b;
        // A side that left the world during this dispatch hears nothing more.
        auto live = [&] { return InWorld(a) && InWorld(b); };
        // Checked here and again before each callback, since any callback can disable or destroy
        // either side.
        if (!live()) continue;
        Rigidbody* bodyA = a.attachedRigidbody();
        Rigidbody* bodyB = b.attachedRigidbody();
        switch (e.kind) {
            case ContactEvent::Kind::TriggerEnter:
                Deliver(a, bodyA, [&](Component& c) {
                    if (live()) c.OnTriggerEnter(b);
                });
                Deliver(b, bodyB, [&](Component& c) {
                    if (live()) c.OnTriggerEnter(a);
                });
                break;
            case ContactEvent::Kind::TriggerExit:
                Deliver(a, bodyA, [&](Component& c) {
                    if (live()) c.OnTriggerExit(b);
                });
                Deliver(b, bodyB, [&](Component& c) {
                    if (live()) c.OnTriggerExit(a);
                });
                break;
            case ContactEvent::Kind::CollisionEnter: {
                // Read once, before any callback can change them, so both sides are told of the
                // same impact.
                const Vec3 va = bodyA ? bodyA->velocity() : Vec3(0.0f);
                const Vec3 vb = bodyB ? bodyB->velocity() : Vec3(0.0f);
                Collision toA{&b, bodyB, e.point, e.normal, e.separation, va - vb};
                // The other side sees the mirror image. With a moving at (5,0,0) and b at rest, a
                // is told (5,0,0) and b (-5,0,0), and the normal is reversed as well.
                Collision toB{&a, bodyA, e.point, -e.normal, e.separation, vb - va};
                Deliver(a, bodyA, [&](Component& c) {
                    if (live()) c.OnCollisionEnter(toA);
                });
                Deliver(b, bodyB, [&](Component& c) {
                    if (live()) c.OnCollisionEnter(toB);
                });
                break;
            }
        }
    }
    events.clear();
}

// Shows interpolating bodies between their last two poses without touching the simulated ones: at
// alpha 0.25, positions 0 and 2 show as 0.5.
void PhysicsWorldImpl::Render(double alpha) {
    const float a = static_cast<float>(std::clamp(alpha, 0.0, 1.0));
    for (auto& b : bodies) {
        if (!b) continue;
        Transform& t = *b->transform;
        const bool interpolate =
            b->rb->interpolation_ == RigidbodyInterpolation::Interpolate && !b->kinematic;
        // A pose written since the last step shows as written.
        if (!interpolate || ChainSerial(t) != b->chainSerial) {
            // Cleared once, when a render pose was set earlier.
            if (b->renderPoseSet) t.ClearRenderPose();
            b->renderPoseSet = false;
            continue;
        }
        t.SetRenderPose(Lerp(b->prevPosition, b->currPosition, a),
                        Slerp(b->prevRotation, b->currRotation, a));
        b->renderPoseSet = true;
    }
}

namespace {

/// Every collider a swept shape meets, other than the sweeping body's own.
struct SweepHits final : btCollisionWorld::ConvexResultCallback {
    // Both pointers must be set before the sweep.
    const BodyProxy* self = nullptr;
    std::vector<ColliderProxy*>* out = nullptr;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // The group and mask test comes first, then the body's own parts and riders are left out.
        if (!ConvexResultCallback::needsCollision(proxy)) return false;
        return OwnerBody(static_cast<const btCollisionObject*>(proxy->m_clientObject)) != self;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool) override {
        // For a compound, Bullet passes the child's index in this field. Without shape info, -1
        // makes ColliderAt return null for a compound, and the hit is dropped.
        const int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
        if (ColliderProxy* c = ColliderAt(r.m_hitCollisionObject, index)) out->push_back(c);
        return m_closestHitFraction;  // keep every hit, not just the nearest
    }
};

}  // namespace

void PhysicsWorldImpl::SweepContinuousBodies() {
    std::vector<ColliderProxy*> hits;
    for (auto& b : bodies) {
        // Only continuous, non-kinematic bodies made of triggers are swept; solid ones are not
        // handled here.
        if (!b->continuous || b->kinematic || !b->triggerBody || b->parts.empty()) continue;
        const btTransform& end = b->body->getWorldTransform();
        // Moves shorter than 0.0001 units are left to ordinary detection.
        if ((end.getOrigin() - b->stepStart).length2() < 1e-8f) continue;
        // The body's own shape when it is one convex shape at its origin; else a bounding sphere.
        btSphereShape bounding(1.0f);
        const btConvexShape* shape = nullptr;
        // Both ends use the final rotation, so the shape slides along without turning.
        btTransform from(end.getBasis(), b->stepStart);
        btTransform to = end;
        if (!b->compound) {
            // The cast holds because MakeBulletShape builds only spheres, boxes and capsules,
            // which are all convex.
            shape = static_cast<const btConvexShape*>(b->parts.front()->shape.get());
        } else {
            btVector3 centre;
            btScalar radius;
            b->compound->getBoundingSphere(centre, radius);
            bounding.setUnscaledRadius(radius);
            shape = &bounding;
            // The sphere's centre is given in the compound's frame, so it is moved to world space
            // before the rotation is reset.
            from.setOrigin(from * centre);
            to.setOrigin(to * centre);
            from.setBasis(btMatrix3x3::getIdentity());
            to.setBasis(btMatrix3x3::getIdentity());
        }
        hits.clear();
        SweepHits cb;
        cb.self = b.get();
        cb.out = &hits;
        const btBroadphaseProxy* handle = b->body->getBroadphaseHandle();
        // The sweep takes the body's own group and mask, so it meets what the body itself could
        // touch.
        cb.m_collisionFilterGroup = handle->m_collisionFilterGroup;
        cb.m_collisionFilterMask = handle->m_collisionFilterMask;
        world->convexSweepTest(shape, from, to, cb);
        // Hits are credited to the body's first part, whichever part passed through. Pairs that
        // overlap before or after the step are sorted out in Derive.
        for (ColliderProxy* h : hits) tracker.AddSwept(b->parts.front(), h);
    }
}

// ---------------------------------------------------------------- queries

namespace {}  // namespace

std::vector<Collider*> PhysicsWorldImpl::OverlapSphere(Vec3 centre, float radius) {
    std::vector<Collider*> result;
    // The negated comparison rejects a NaN radius along with negative ones.
    if (!(radius >= 0.0f) || !std::isfinite(radius) || !std::isfinite(centre.x) ||
        !std::isfinite(centre.y) || !std::isfinite(centre.z))
        return result;
    // Brings the shapes up to date with poses written since the last step, without advancing time.
    Sync(0.0);
    std::vector<ColliderProxy*> hits;
    OverlapShapes(centre, std::max(radius, kMinShapeDimension), hits);
    OverlapBallistics(centre, radius, hits);
    // By serial, so the result order is stable, and so that duplicates end up side by side for
    // unique.
    std::sort(hits.begin(), hits.end(),
              [](const ColliderProxy* x, const ColliderProxy* y) { return x->serial < y->serial; });
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    result.reserve(hits.size());
    for (ColliderProxy* c : hits) result.push_back(c->collider);
    return result;
}

Collider* PhysicsWorldImpl::OverlapSphereBest(Vec3 centre, float radius, float limit,
                                              const PhysicsWorld::OverlapRank& rank) {
    if (!(radius >= 0.0f) || !std::isfinite(radius) || !std::isfinite(centre.x) ||
        !std::isfinite(centre.y) || !std::isfinite(centre.z))
        return nullptr;
    Sync(0.0);
    // The limit is the rank to beat, so a collider has to rank strictly below it to be found.
    OverlapBest best{limit};
    BestOverlapShape(centre, std::max(radius, kMinShapeDimension), rank, best);
    // Shares `best` with the call above, so ballistic colliders compete with the rest by the same
    // rules.
    BestOverlapBallistic(centre, radius, rank, best);
    return best.found ? best.found->collider : nullptr;
}

}  // namespace orv::detail
