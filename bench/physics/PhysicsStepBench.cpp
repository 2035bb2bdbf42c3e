// Cost of one physics step: a bare Bullet world against our PhysicsWorld holding the same
// bodies (half small fast projectiles as trigger spheres, half ships and debris; static trigger
// areas that some bodies sit in), stepped alternately so both see the same machine load.
//
//   bench_physics --benchmark_filter=Overhead    bare vs full step and their ratio
//   bench_physics --benchmark_filter=Teleported  the same with every ship's pose written each step
//   bench_physics --benchmark_filter=Continuous  the same with every projectile swept
//   bench_physics --benchmark_filter=Projectile  90 % projectiles: per broadphase, and as rays
#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <vector>

#include "core/Random.hpp"
#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "physics/BoxCollider.hpp"
#include "physics/CapsuleCollider.hpp"
#include "physics/PhysicsWorld.hpp"
#include "physics/Rigidbody.hpp"
#include "physics/SphereCollider.hpp"

namespace {

using namespace orv;

// Length of one step in seconds. A projectile at 80 units per second moves 80 * 0.02 = 1.6 units
// in it, eight times its 0.2 radius, so it can jump over thin things unless it is swept.
constexpr double kDt = 0.02;

enum class Kind { Projectile, SphereShip, BoxShip, CapsuleShip, Area };

// What either world needs to build one body. Shape sizes and masses are not in here: BareWorld and
// OurWorld each spell them out per kind and must be changed together, or their steps stop being
// comparable.
struct BodyPlan {
    Kind kind;
    Vec3 position;
    Vec3 velocity;
};

/// The scene: `count` bodies, `projectileShare` of them projectiles, in a cube whose volume
/// grows with the count (constant density), plus one static trigger area per 100 bodies.
std::vector<BodyPlan> Layout(int count, float projectileShare) {
    // The fixed seed gives the same scene for the same arguments, so the two broadphase
    // benchmarks, for instance, work on equal bodies.
    Random r(1234);
    // The volume grows with count, so the edge grows with its cube root: 1000 bodies give a half
    // edge of 150, 8000 give 150 * 2 = 300.
    const float half = 150.0f * std::cbrt(count / 1000.0f);
    auto point = [&] {
        return Vec3(r.Range(-half, half), r.Range(-half, half), r.Range(-half, half));
    };
    // A random vector scaled to length 1. Dividing by a length near zero would give useless
    // values, so at 0.001 or below a fixed +Z is returned instead.
    auto direction = [&] {
        Vec3 d(r.Range(-1.0f, 1.0f), r.Range(-1.0f, 1.0f), r.Range(-1.0f, 1.0f));
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        return len > 1e-3f ? d / len : Vec3(0, 0, 1);
    };
    std::vector<BodyPlan> out;
    const int projectiles = static_cast<int>(std::lround(count * projectileShare));
    for (int i = 0; i < count; ++i) {
        if (i < projectiles) {
            out.push_back({Kind::Projectile, point(), direction() * 80.0f});
        } else {
            const Kind k = i % 3 == 0   ? Kind::SphereShip
                           : i % 3 == 1 ? Kind::BoxShip
                                        : Kind::CapsuleShip;
            out.push_back({k, point(), direction() * r.Range(0.0f, 10.0f)});
        }
    }
    // Areas are extra to count: 1000 bodies bring 10 of them, and a count below 100 still gets
    // one.
    for (int i = 0; i < std::max(1, count / 100); ++i)
        out.push_back({Kind::Area, point(), Vec3(0.0f)});
    return out;
}

// ------------------------------------------------------------------ bare Bullet

struct BareWorld {
    // Member order matters: the world keeps plain pointers to the dispatcher, broadphase, solver
    // and configuration, so these come before it and are destroyed after it. In the same way
    // shapes stands before objects, whose bodies only point at their shape.
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    std::unique_ptr<btBroadphaseInterface> broadphase;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<btCollisionObject>> objects;

    BareWorld(const std::vector<BodyPlan>& plans, Broadphase bp) {
        // This broadphase needs its bounds and its maximum number of proxies up front. 40000
        // leaves room for the largest run, 10000 bodies plus 100 areas, and OurWorld asks for the
        // same limit.
        if (bp == Broadphase::SweepAndPrune) {
            broadphase = std::make_unique<bt32BitAxisSweep3>(
                btVector3(-20000, -20000, -20000), btVector3(20000, 20000, 20000), 40000u);
        } else {
            broadphase = std::make_unique<btDbvtBroadphase>();
        }
        world = std::make_unique<btDiscreteDynamicsWorld>(&dispatcher, broadphase.get(), &solver,
                                                          &config);
        world->setGravity(btVector3(0, 0, 0));
        for (const BodyPlan& s : plans) {
            const btTransform xf(btQuaternion::getIdentity(),
                                 btVector3(s.position.x, s.position.y, s.position.z));
            std::unique_ptr<btCollisionShape> shape;
            switch (s.kind) {
                case Kind::Projectile:
                    shape = std::make_unique<btSphereShape>(0.2f);
                    break;
                case Kind::SphereShip:
                    shape = std::make_unique<btSphereShape>(1.5f);
                    break;
                case Kind::BoxShip:
                    // btBoxShape takes half extents: this is a box of 2 by 1 by 3, the numbers
                    // OurWorld gives its BoxCollider.
                    shape = std::make_unique<btBoxShape>(btVector3(1.0f, 0.5f, 1.5f));
                    break;
                case Kind::CapsuleShip:
                    // Bullet's capsule height is the distance between the two cap centres, so the
                    // whole capsule is 1.8 + 2 * 0.6 = 3.0 tall, the height given to
                    // CapsuleCollider.
                    shape = std::make_unique<btCapsuleShape>(0.6f, 1.8f);
                    break;
                case Kind::Area:
                    shape = std::make_unique<btSphereShape>(25.0f);
                    break;
            }
            // An area is a plain collision object, not a rigid body: it takes part in overlap
            // tests but is never moved by the step. Its filter mask leaves out the static group,
            // so areas make no pairs with one another.
            if (s.kind == Kind::Area) {
                auto o = std::make_unique<btCollisionObject>();
                o->setCollisionShape(shape.get());
                o->setWorldTransform(xf);
                o->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT |
                                     btCollisionObject::CF_NO_CONTACT_RESPONSE);
                world->addCollisionObject(
                    o.get(), btBroadphaseProxy::StaticFilter,
                    btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
                objects.push_back(std::move(o));
            } else {
                const btScalar mass = s.kind == Kind::Projectile ? 0.1f : 1.0f;
                // Bullet does not work out the inertia from shape and mass by itself; left at
                // zero, the body would not turn when hit.
                btVector3 inertia;
                shape->calculateLocalInertia(mass, inertia);
                auto body = std::make_unique<btRigidBody>(
                    btRigidBody::btRigidBodyConstructionInfo(mass, nullptr, shape.get(), inertia));
                body->setWorldTransform(xf);
                body->setLinearVelocity(btVector3(s.velocity.x, s.velocity.y, s.velocity.z));
                // Added to the flags already there. The projectile still shows up in pairs and
                // contacts, but the solver pushes nothing apart, as with a trigger.
                if (s.kind == Kind::Projectile)
                    body->setCollisionFlags(body->getCollisionFlags() |
                                            btCollisionObject::CF_NO_CONTACT_RESPONSE);
                // Ships start at speeds from 0 to 10, and Bullet puts slow bodies to sleep after
                // about two seconds, or 100 steps. Sleeping bodies would make later steps cheaper
                // than the first.
                body->forceActivationState(DISABLE_DEACTIVATION);
                world->addRigidBody(body.get());
                objects.push_back(std::move(body));
            }
            shapes.push_back(std::move(shape));
        }
    }
    // Runs before the members are destroyed, while broadphase and dispatcher can still drop each
    // object's pairs. Without it the world would be left with pointers to deleted objects, because
    // objects is destroyed before world.
    ~BareWorld() {
        for (auto& o : objects) world->removeCollisionObject(o.get());
    }
    void Step() {
        // Zero as the maximum of substeps turns off Bullet's time accumulator: each call makes
        // exactly one step of the given length.
        world->stepSimulation(static_cast<btScalar>(kDt), 0, static_cast<btScalar>(kDt));
    }
    /// What a teleport costs Bullet itself: nothing beyond setting the pose.
    void TouchShips() {
        // Writes each pose back unchanged. The static spheres, which here are just the areas, are
        // left out; other objects, projectiles included, are written.
        for (auto& o : objects) {
            if (o->getCollisionShape()->getShapeType() == SPHERE_SHAPE_PROXYTYPE &&
                o->isStaticObject())
                continue;
            o->setWorldTransform(o->getWorldTransform());
        }
    }
};

/// Projectiles as points swept by a ray each step instead of bodies.
struct RayProjectiles {
    std::vector<btVector3> positions, velocities;
    std::uint64_t hits = 0;
    explicit RayProjectiles(const std::vector<BodyPlan>& plans) {
        for (const BodyPlan& s : plans) {
            if (s.kind != Kind::Projectile) continue;
            positions.emplace_back(s.position.x, s.position.y, s.position.z);
            velocities.emplace_back(s.velocity.x, s.velocity.y, s.velocity.z);
        }
    }
    void Step(btCollisionWorld& world) {
        for (std::size_t i = 0; i < positions.size(); ++i) {
            // The ray covers just this step's path, 1.6 units at speed 80, and the next one starts
            // where it ends, so the path has no gaps. The callback collects each object crossed,
            // not just the nearest, and the projectile flies on after a hit.
            const btVector3 to = positions[i] + velocities[i] * static_cast<btScalar>(kDt);
            btCollisionWorld::AllHitsRayResultCallback ray(positions[i], to);
            world.rayTest(positions[i], to, ray);
            hits += static_cast<std::uint64_t>(ray.m_collisionObjects.size());
            positions[i] = to;
        }
    }
};

// ------------------------------------------------------------------ ours

/// Counts the contact hooks it hears, so dispatch is part of the measured step.
class Listener : public Component {
public:
    // Borrowed, and used by the hooks without a null check, so it has to be set before the first
    // step. Here it points at OurWorld::events, shared by all listeners.
    std::uint64_t* count = nullptr;
    void OnTriggerEnter(Collider&) override { ++*count; }
    void OnTriggerExit(Collider&) override { ++*count; }
    void OnCollisionEnter(Collision&) override { ++*count; }
};

// The same plans built as game objects in a loaded scene. The scene owns the PhysicsWorld, so the
// world pointer is valid only while runtime keeps that scene.
struct OurWorld {
    Runtime runtime;
    PhysicsWorld* world = nullptr;
    std::uint64_t events = 0;

    OurWorld(const std::vector<BodyPlan>& plans, Broadphase bp, bool continuous)
        : runtime(Options()) {
        runtime.templates().RegisterScene(0, "Bench", [bp](Scene& s) {
            PhysicsWorldOptions o;
            o.broadphase = bp;
            o.maxSweepProxies = 40000;
            s.AddSystem(std::make_unique<PhysicsWorld>(s, o));
        });
        runtime.LoadSceneNow(0);
        Scene& scene = runtime.scene();
        world = PhysicsWorld::Find(scene);
        for (const BodyPlan& s : plans) {
            // TouchShips looks for the name "ship". Areas carry it too, and are told apart there
            // by having no Rigidbody.
            GameObject& o = scene.CreateObject(s.kind == Kind::Projectile ? "leaserBolt" : "ship");
            o.transform().SetPosition(s.position);
            switch (s.kind) {
                case Kind::Projectile:
                    o.AddComponent<SphereCollider>(0.2f).isTrigger = true;
                    break;
                case Kind::SphereShip:
                    o.AddComponent<SphereCollider>(1.5f);
                    break;
                case Kind::BoxShip:
                    o.AddComponent<BoxCollider>(Vec3(2.0f, 1.0f, 3.0f));
                    break;
                case Kind::CapsuleShip:
                    o.AddComponent<CapsuleCollider>(0.6f, 3.0f, 1);
                    break;
                case Kind::Area: {
                    auto& c = o.AddComponent<SphereCollider>(25.0f);
                    c.isTrigger = true;
                    break;
                }
            }
            if (s.kind != Kind::Area) {
                auto& rb = o.AddComponent<Rigidbody>();
                rb.SetMass(s.kind == Kind::Projectile ? 0.1f : 1.0f);
                rb.SetVelocity(s.velocity);
                rb.SetContinuous(continuous && s.kind == Kind::Projectile);
            }
            // Ships and areas listen, projectiles do not: two projectiles meeting add nothing to
            // events.
            if (s.kind != Kind::Projectile) o.AddComponent<Listener>().count = &events;
        }
    }
    static RuntimeOptions Options() {
        RuntimeOptions o;
        o.logToStderr = false;
        return o;
    }
    void Step() { world->PhysicsStep(kDt); }
    /// Writes every ship's rotation, as look control and network copies do each step.
    void TouchShips() {
        // Setting the rotation to its own value leaves the pose as it was but still goes through
        // the setter. RunPair calls this before its clock starts, so only what the write brings
        // about inside the step is counted.
        for (GameObject* o : runtime.scene().objects()) {
            if (o->name() == "ship" && o->GetComponent<Rigidbody>())
                o->transform().SetRotation(o->transform().rotation());
        }
    }
};

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

/// Both worlds, stepped alternately; the reported time is our full step.
void RunPair(benchmark::State& state, float projectileShare, Broadphase bp, bool touchShips = false,
             bool continuous = false) {
    const auto plans = Layout(static_cast<int>(state.range(0)), projectileShare);
    BareWorld bare(plans, bp);
    OurWorld ours(plans, bp, continuous);
    bare.Step();  // first steps build the pair caches (and our bodies)
    ours.Step();
    double bareSeconds = 0, fullSeconds = 0;
    for (auto _ : state) {
        if (touchShips) {
            bare.TouchShips();
            ours.TouchShips();
        }
        auto t0 = std::chrono::steady_clock::now();
        bare.Step();
        auto t1 = std::chrono::steady_clock::now();
        ours.Step();
        auto t2 = std::chrono::steady_clock::now();
        bareSeconds += Seconds(t1 - t0);
        fullSeconds += Seconds(t2 - t1);
        // Goes with UseManualTime on the registrations below: the library reports just this value
        // and leaves out the bare step.
        state.SetIterationTime(Seconds(t2 - t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bare_ms"] = bareSeconds / n * 1e3;
    state.counters["full_ms"] = fullSeconds / n * 1e3;
    state.counters["ratio"] = fullSeconds / bareSeconds;
    state.counters["pairs"] = static_cast<double>(ours.world->contactPairCount());
    // The step before the loop also raised events, so with 150 iterations the total is divided by
    // 151.
    state.counters["events_per_step"] = static_cast<double>(ours.events) / (n + 1);
}

void BM_Overhead(benchmark::State& state) {
    RunPair(state, 0.5f, Broadphase::DynamicTree);
}
void BM_Overhead_ShipsTeleported(benchmark::State& state) {
    RunPair(state, 0.5f, Broadphase::DynamicTree, true);
}
// The last argument reaches OurWorld only. BareWorld has no such switch, so the ratio here sets
// swept projectiles against unswept ones.
void BM_Overhead_ContinuousProjectiles(benchmark::State& state) {
    RunPair(state, 0.5f, Broadphase::DynamicTree, false, true);
}

/// Bare Bullet, 90 % projectiles: as trigger bodies, or as rays swept against the other bodies.
void BM_ProjectilesBodiesVsRays(benchmark::State& state) {
    // The world called bodies holds the whole scene, ships the same scene without projectiles,
    // which rays carries instead. Of 3000 bodies, 2700 become rays against 300 ships and 30 areas.
    const auto plans = Layout(static_cast<int>(state.range(0)), 0.9f);
    std::vector<BodyPlan> withoutProjectiles;
    for (const BodyPlan& s : plans) {
        if (s.kind != Kind::Projectile) withoutProjectiles.push_back(s);
    }
    BareWorld bodies(plans, Broadphase::DynamicTree);
    BareWorld ships(withoutProjectiles, Broadphase::DynamicTree);
    RayProjectiles rays(plans);
    bodies.Step();
    ships.Step();
    double bodySeconds = 0, raySeconds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        bodies.Step();
        auto t1 = std::chrono::steady_clock::now();
        // The ray side includes the step of the remaining bodies, so both sums cover a full scene.
        // The rays come after it and meet the ships where this step has put them.
        ships.Step();
        rays.Step(*ships.world);
        auto t2 = std::chrono::steady_clock::now();
        bodySeconds += Seconds(t1 - t0);
        raySeconds += Seconds(t2 - t1);
        state.SetIterationTime(Seconds(t2 - t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["bodies_ms"] = bodySeconds / n * 1e3;
    state.counters["rays_ms"] = raySeconds / n * 1e3;
    state.counters["ray_hits"] = static_cast<double>(rays.hits);
}
void BM_ProjectileHeavy_DynamicTree(benchmark::State& state) {
    RunPair(state, 0.9f, Broadphase::DynamicTree);
}
void BM_ProjectileHeavy_SweepAndPrune(benchmark::State& state) {
    RunPair(state, 0.9f, Broadphase::SweepAndPrune);
}

// A fixed number of steps: the projectiles spread out as they fly, so longer runs measure a
// thinner scene.
BENCHMARK(BM_Overhead)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// 150 steps are 3 seconds of flight, in which a projectile covers 150 * 1.6 = 240 units, while the
// cube for 3000 bodies has a half edge of about 216. Another iteration count would measure a
// differently spread scene.
BENCHMARK(BM_Overhead_ShipsTeleported)
    ->Arg(3000)
    ->Arg(10000)
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overhead_ContinuousProjectiles)
    ->Arg(3000)
    ->Arg(10000)
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectilesBodiesVsRays)
    ->Arg(3000)
    ->Arg(10000)
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectileHeavy_DynamicTree)
    ->Arg(3000)
    ->Arg(10000)
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectileHeavy_SweepAndPrune)
    ->Arg(3000)
    ->Arg(10000)
    ->Iterations(150)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
