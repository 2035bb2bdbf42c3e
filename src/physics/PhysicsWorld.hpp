#pragma once
// The scene's physics: a zero-gravity rigid-body world stepped once per fixed step, after
// FixedUpdate. Each step it takes in what game code wrote (teleports, rotations, velocities,
// forces), integrates, finds the contacts at the new positions and dispatches trigger
// enter/exit and collision enter to the components of both objects, ordered by the colliders'
// creation order. Created on first use by a Rigidbody or Collider in the scene.
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "core/Math.hpp"
#include "engine/FrameSystem.hpp"

namespace orv {

class Collider;
class Rigidbody;
class Scene;

namespace detail {
struct PhysicsWorldImpl;
}

enum class Broadphase {
    DynamicTree,    ///< no bounds needed; good with many moving bodies
    SweepAndPrune,  ///< needs `worldMin`/`worldMax`; cheap for slow, coherent motion
};

struct PhysicsWorldOptions {
    Broadphase broadphase = Broadphase::DynamicTree;
    Vec3 worldMin{-20000.0f};  ///< sweep-and-prune only
    Vec3 worldMax{20000.0f};
    int maxSweepProxies = 32766;  ///< sweep-and-prune only
};

class PhysicsWorld final : public FrameSystem {
public:
    PhysicsWorld(Scene& scene, PhysicsWorldOptions options = {});
    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// The scene's world, created (with default options) if it has none yet.
    static PhysicsWorld& Of(Scene& scene);
    /// The scene's world, or null.
    static PhysicsWorld* Find(const Scene& scene);

    /// Every enabled collider whose shape overlaps the sphere, in creation order. Sees the
    /// transforms as they stand now, including writes since the last step.
    std::vector<Collider*> OverlapSphere(Vec3 centre, float radius);
    /// Ranks a collider for OverlapSphereBest: less is better, NaN leaves it out. `bound` is the
    /// rank to beat, so a rank that cannot win may be returned before the costlier checks.
    using OverlapRank = std::function<float(Collider& collider, float bound)>;
    /// Of the colliders OverlapSphere would return, the one ranked least and below `limit`
    /// (the first in OverlapSphere's order on ties), or null. Only colliders that could win
    /// have their shapes tested.
    Collider* OverlapSphereBest(Vec3 centre, float radius, float limit, const OverlapRank& rank);

    std::size_t bodyCount() const;
    std::size_t colliderCount() const;
    /// Pairs currently touching or overlapping (triggers included).
    std::size_t contactPairCount() const;

    void PhysicsStep(double dt) override;
    void BeforeRender(double alpha) override;

private:
    friend class Rigidbody;
    friend class Collider;
    std::unique_ptr<detail::PhysicsWorldImpl> impl_;
};

}  // namespace orv
