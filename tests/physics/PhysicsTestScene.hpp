/*
 * Gives physics tests a quiet, seeded runtime with its scene already loaded, so a test only places
 * objects, adds bodies and shapes, attaches a log and runs steps. Contacts reach the log through
 * component callbacks during those steps, and tests then compare its lines with the expected text.
 * Attach the log before stepping, or earlier contacts go unrecorded.
 */
#pragma once
// A runtime with one empty scene, and shorthands that place bodies and colliders in it.
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "physics/BoxCollider.hpp"
#include "physics/CapsuleCollider.hpp"
#include "physics/Collider.hpp"
#include "physics/Collision.hpp"
#include "physics/PhysicsWorld.hpp"
#include "physics/Rigidbody.hpp"
#include "physics/SphereCollider.hpp"

namespace orv::test {

/// Writes every contact hook it receives as "kind other@step".
class ContactLog : public Component {
public:
    std::vector<std::string> lines;
    // Only hits are stored here, so an index matches the one in lines only while no trigger
    // contact has been logged.
    std::vector<Collision> collisions;

    void OnTriggerEnter(Collider& other) override { Add("enter", other.gameObject().name()); }
    void OnTriggerExit(Collider& other) override { Add("exit", other.gameObject().name()); }
    void OnCollisionEnter(Collision& c) override {
        Add("hit", c.gameObject().name());
        collisions.push_back(c);
    }

private:
    void Add(const char* kind, const std::string& other) {
        // A contact in the very first step reads like "enter bolt@1".
        lines.push_back(std::string(kind) + " " + other + "@" +
                        std::to_string(runtime().time().fixedStepCount));
    }
};

inline RuntimeOptions QuietOptions(std::uint64_t seed = 0x5EED) {
    RuntimeOptions o;
    o.logToStderr = false;
    o.seed = seed;
    return o;
}

class PhysicsTestScene {
public:
    explicit PhysicsTestScene(std::uint64_t seed = 0x5EED) : runtime(QuietOptions(seed)) {
        // The scene must be registered under index 0 before that index is loaded.
        runtime.templates().RegisterScene(0, "Test", [](Scene&) {});
        runtime.LoadSceneNow(0);
    }

    Scene& scene() { return runtime.scene(); }
    PhysicsWorld& world() { return PhysicsWorld::Of(scene()); }
    std::uint64_t step() const { return runtime.time().fixedStepCount; }

    /// An object at `position`; with `velocity` given, a dynamic body too.
    GameObject& Object(const std::string& name, Vec3 position) {
        GameObject& o = scene().CreateObject(name);
        o.transform().SetPosition(position);
        return o;
    }
    Rigidbody& Body(GameObject& o, Vec3 velocity = Vec3(0.0f)) {
        auto& rb = o.AddComponent<Rigidbody>();
        rb.SetVelocity(velocity);
        return rb;
    }
    template <class T, class... Args>
    T& Shape(GameObject& o, bool trigger, Args&&... args) {
        T& c = o.AddComponent<T>(std::forward<Args>(args)...);
        // Set after construction but before any step runs, so the first contact already sees the
        // right kind.
        c.isTrigger = trigger;
        return c;
    }
    ContactLog& Log(GameObject& o) { return o.AddComponent<ContactLog>(); }

    Runtime runtime;
};

}  // namespace orv::test
