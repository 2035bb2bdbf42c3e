#pragma once
// The physics world's Bullet side: one proxy per enabled Rigidbody and Collider, kept in step
// with the components and their transforms. Internal to the physics library.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/Math.hpp"
#include "physics/ColliderShape.hpp"
#include "physics/PhysicsWorld.hpp"
#include "physics/bullet/ContactTracker.hpp"

namespace orv {
class Collider;
class Rigidbody;
class Scene;
class Transform;
}  // namespace orv

namespace orv::detail {

/// What a Bullet object's user index says its user pointer is.
enum ObjectRole : int { kRoleNone = 0, kRoleBody = 1, kRoleCollider = 2 };

struct BodyProxy;
struct PhysicsWorldImpl;

struct ColliderProxy {
    Collider* collider = nullptr;
    const Transform* transform = nullptr;  ///< the collider's object's
    std::uint64_t serial = 0;              ///< the component's serial: pair keys and query order
    BodyProxy* body = nullptr;             ///< null: static
    bool resolvePending = false;           ///< body association to be worked out at the next sync
    bool resolved = false;
    std::unique_ptr<btCollisionShape> shape;
    /// Own Bullet object: static colliders, and triggers riding on a solid body.
    std::unique_ptr<btCollisionObject> object;
    ColliderShape built;  ///< description the shape was built from
    Vec3 builtScale{1.0f};
    btTransform local = btTransform::getIdentity();  ///< in the body's frame, or world (static)
    std::uint64_t chainSerial = ~0ull;
    const Transform* parent = nullptr;
    bool trigger() const { return built.isTrigger; }
};

struct BodyProxy {
    // Fields read every step first: the per-step passes are bound by memory latency.
    Rigidbody* rb = nullptr;
    Transform* transform = nullptr;  ///< the body's object's
    PhysicsWorldImpl* world = nullptr;
    std::unique_ptr<btRigidBody> body;
    std::vector<ColliderProxy*> colliders;  ///< every attached collider, by serial
    std::vector<ColliderProxy*> riders;     ///< triggers with their own objects on a solid body
    std::uint64_t chainSerial = ~0ull;
    const Transform* parent = nullptr;
    bool kinematic = false;
    bool triggerBody = false;  ///< its own shape is made of triggers
    bool continuous = false;
    bool touched = false;  ///< listed in the world's `touched`
    bool dirty = true;
    bool inWorld = false;
    bool renderPoseSet = false;
    Vec3 prevPosition{0.0f}, currPosition{0.0f};
    Quat prevRotation = QuatIdentity(), currRotation = QuatIdentity();
    btVector3 stepStart{0, 0, 0};                ///< position before this step's integration
    Vec3 velocity{0.0f}, angularVelocity{0.0f};  ///< as of the last step

    std::uint64_t serial = 0;
    // Ballistic bodies only (no Bullet body): where the last step left it, and the colliders
    // (by serial) its shape overlapped there.
    bool ballistic = false;
    Vec3 pathEnd{0.0f};
    std::vector<std::uint64_t> inside;

    std::vector<ColliderProxy*> parts;  ///< the body's own shape, in compound child order
    std::unique_ptr<btCompoundShape> compound;
    btEmptyShape empty;
};

/// A dynamics world whose internal collision detection (before integration) can be skipped:
/// ours runs after integration, and its contacts feed the next step's solver.
class SteppedWorld final : public btDiscreteDynamicsWorld {
public:
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    void performDiscreteCollisionDetection() override;
    /// Collision detection now, at the objects' current poses.
    void DetectNow() { btDiscreteDynamicsWorld::performDiscreteCollisionDetection(); }
    bool skipNextDetection = false;
};

/// Refuses broadphase pairs between the parts of one body and between static objects.
struct PairFilter final : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* a, btBroadphaseProxy* b) const override;
};

struct PhysicsWorldImpl {
    PhysicsWorldImpl(Scene& scene, const PhysicsWorldOptions& options);
    ~PhysicsWorldImpl();

    void RegisterBody(Rigidbody& rb);
    void UnregisterBody(Rigidbody& rb);
    void RegisterCollider(Collider& c);
    void UnregisterCollider(Collider& c);
    /// The nearest enabled Rigidbody on the collider's object or an ancestor.
    static Rigidbody* OwningBody(const Collider& c);
    static Rigidbody* BodyOf(const ColliderProxy& p);

    /// Brings Bullet in line with the components and transforms. `dt` > 0 also applies the
    /// queued velocity writes and forces.
    void Sync(double dt);
    void Step(double dt);
    void Render(double alpha);
    std::vector<Collider*> OverlapSphere(Vec3 centre, float radius);
    Collider* OverlapSphereBest(Vec3 centre, float radius, float limit,
                                const PhysicsWorld::OverlapRank& rank);

    Scene* scene;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    std::unique_ptr<btBroadphaseInterface> broadphase;
    btSequentialImpulseConstraintSolver solver;
    PairFilter filter;
    std::unique_ptr<SteppedWorld> world;
    ContactTracker tracker;

    std::vector<std::unique_ptr<BodyProxy>> bodies;      ///< registration order; null once removed
    std::vector<std::unique_ptr<BodyProxy>> ballistics;  ///< the same, for ballistic bodies
    /// Every registered collider by serial, for contacts remembered across steps by serial.
    std::unordered_map<std::uint64_t, ColliderProxy*> colliderBySerial;
    std::vector<std::unique_ptr<ColliderProxy>> colliders;
    std::vector<BodyProxy*> touched;      ///< bodies whose component changed since the last step
    std::vector<ColliderProxy*> statics;  ///< colliders without a body, by registration
    std::vector<ColliderProxy*> pendingResolve;
    std::size_t liveBodies = 0, liveBallistics = 0, liveColliders = 0;
    int moveStamp = 1;  ///< marks (in user index 2) objects teleported since the last step
    bool movedObjects = false;
    std::vector<ContactEvent> events;

private:
    void Compact();
    void Resolve(ColliderProxy& c);
    void Detach(ColliderProxy& c);
    void RemoveBodyFromWorld(BodyProxy& b);
    void BuildBody(BodyProxy& b);
    void BuildStatic(ColliderProxy& c);
    void RemoveOwnObject(ColliderProxy& c);
    void SyncBody(BodyProxy& b, double dt);
    void ApplyWrites(BodyProxy& b, double dt);
    void SyncStatic(ColliderProxy& c);
    /// Recomputes the collider's scale and offset in its frame; true when they changed.
    bool RefreshPlacement(ColliderProxy& c);
    void MarkMoved(btCollisionObject& o);
    void RefreshMovedContacts();
    void SweepContinuousBodies();
    void ApplyBallisticWrites(BodyProxy& b, double dt);
    /// Moves the ballistic bodies along their velocities and appends their contacts to `out`.
    void FlyBallistics(double dt, std::vector<ContactEvent>& out);
    /// Adds the colliders in the broadphase whose shapes reach into the sphere to `out`.
    void OverlapShapes(Vec3 centre, float radius, std::vector<ColliderProxy*>& out);
    /// Adds the colliders of ballistic bodies that overlap the sphere to `out`.
    void OverlapBallistics(Vec3 centre, float radius, std::vector<ColliderProxy*>& out);
    /// The best ranked so far by an OverlapSphereBest query.
    struct OverlapBest {
        float rank;
        ColliderProxy* found = nullptr;
        /// Ranks `c`; true when it would beat the best so far (ties go to the lower serial)
        /// and so needs its shape tested.
        bool Contends(ColliderProxy& c, const PhysicsWorld::OverlapRank& fn, float& r) const;
        void Take(ColliderProxy& c, float r) {
            found = &c;
            rank = r;
        }
    };
    /// OverlapShapes and OverlapBallistics for an OverlapSphereBest query: the same colliders
    /// and tests, each shape tested only when its rank could win.
    void BestOverlapShape(Vec3 centre, float radius, const PhysicsWorld::OverlapRank& rank,
                          OverlapBest& best);
    void BestOverlapBallistic(Vec3 centre, float radius, const PhysicsWorld::OverlapRank& rank,
                              OverlapBest& best);
    void Dispatch();
};

/// The collider behind a Bullet object (`index` is the compound child, if any), or null.
ColliderProxy* ColliderAt(const btCollisionObject* object, int index);

/// Sum of the write serials of `t` and its ancestors: changes whenever game code writes any
/// pose on the chain.
std::uint64_t ChainSerial(const Transform& t);

}  // namespace orv::detail
