/*
 * Connects the scene to the physics implementation, to which queries, counts, fixed steps and
 * rendering are forwarded. The world is a scene system: Of looks it up and adds one on first use,
 * while Find only looks. Callers that must not bring a world into being, such as a component being
 * disabled, use Find.
 */
#include "physics/PhysicsWorld.hpp"

#include "engine/Scene.hpp"
#include "physics/bullet/PhysicsWorldImpl.hpp"

namespace orv {

PhysicsWorld::PhysicsWorld(Scene& scene, PhysicsWorldOptions options)
    : impl_(std::make_unique<detail::PhysicsWorldImpl>(scene, options)) {}

PhysicsWorld::~PhysicsWorld() = default;

PhysicsWorld& PhysicsWorld::Of(Scene& scene) {
    // An existing world is returned with the options it was built with; defaults apply only when
    // one is added here.
    if (PhysicsWorld* w = scene.GetSystem<PhysicsWorld>()) return *w;
    return scene.AddSystem(std::make_unique<PhysicsWorld>(scene));
}

PhysicsWorld* PhysicsWorld::Find(const Scene& scene) {
    return scene.GetSystem<PhysicsWorld>();
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vec3 centre, float radius) {
    return impl_->OverlapSphere(centre, radius);
}

Collider* PhysicsWorld::OverlapSphereBest(Vec3 centre, float radius, float limit,
                                          const OverlapRank& rank) {
    return impl_->OverlapSphereBest(centre, radius, limit, rank);
}

std::size_t PhysicsWorld::bodyCount() const {
    // Ballistic bodies are tallied separately from simulated ones, so both are summed.
    return impl_->liveBodies + impl_->liveBallistics;
}
std::size_t PhysicsWorld::colliderCount() const {
    return impl_->liveColliders;
}
std::size_t PhysicsWorld::contactPairCount() const {
    return impl_->tracker.pairCount();
}

void PhysicsWorld::PhysicsStep(double dt) {
    impl_->Step(dt);
}
void PhysicsWorld::BeforeRender(double alpha) {
    impl_->Render(alpha);
}

}  // namespace orv
