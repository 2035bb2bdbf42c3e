// The same seed and inputs give the same physical state, step by step.
#include <gtest/gtest.h>

#include <cstring>

#include "PhysicsTestScene.hpp"

namespace orv::test {
namespace {

// Folds each contact into a running hash, so two runs must agree on which contacts happen and in
// what order, not just on where bodies end up.
class EventCounter : public Component {
public:
    std::uint64_t* hash = nullptr;
    void OnTriggerEnter(Collider& o) override { Mix(1, o); }
    void OnTriggerExit(Collider& o) override { Mix(2, o); }
    void OnCollisionEnter(Collision& c) override { Mix(3, *c.collider); }

private:
    // The multiplier keeps kinds apart: for serial 5, an enter mixes in 1000008 and an exit
    // 2000011. Multiplying after the xor makes the order of events count, and unsigned overflow
    // simply wraps. The serial is used because an address could differ between two runs.
    void Mix(std::uint64_t kind, Collider& o) {
        *hash = (*hash ^ (kind * 1000003u + o.serial())) * 1099511628211ull;
    }
};

// Gives each body its own constant push. It needs a Rigidbody on the same object, which RunBattle
// adds first.
class Wobble : public Component {
public:
    Vec3 accel{0.0f};
    void FixedUpdate(float) override {
        GetComponent<Rigidbody>()->AddForce(accel, ForceMode::Acceleration);
    }
};

// Works on raw bytes, so the smallest float difference changes the result, even 0 against -0. Pass
// only types without padding, whose bytes would be indeterminate.
void HashBytes(std::uint64_t& h, const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
}

/// Builds a crowded little battle from the runtime's random numbers, runs it and returns the
/// state hash after every step.
std::vector<std::uint64_t> RunBattle(std::uint64_t seed, int steps) {
    PhysicsTestScene t(seed);
    // Every position, size and push below is drawn from this one generator, so adding or moving a
    // draw changes the whole battle.
    Random& r = t.runtime.random();
    std::uint64_t events = 1469598103934665603ull;
    std::vector<Rigidbody*> bodies;
    for (int i = 0; i < 5; ++i) {
        GameObject& area = t.Object(
            "area", {r.Range(-15.0f, 15.0f), r.Range(-15.0f, 15.0f), r.Range(-15.0f, 15.0f)});
        t.Shape<SphereCollider>(area, true, 6.0f);
        area.AddComponent<EventCounter>().hash = &events;
    }
    for (int i = 0; i < 150; ++i) {
        GameObject& o = t.Object(
            "body", {r.Range(-20.0f, 20.0f), r.Range(-20.0f, 20.0f), r.Range(-20.0f, 20.0f)});
        o.transform().SetRotation(Euler(r.Range(0.0f, 360.0f), r.Range(0.0f, 360.0f), 0.0f));
        Rigidbody& rb =
            t.Body(o, {r.Range(-8.0f, 8.0f), r.Range(-8.0f, 8.0f), r.Range(-8.0f, 8.0f)});
        rb.SetMass(r.Range(0.5f, 5.0f));
        // Steps of 5 and 3 share no factor, so the 30 triggers are spread evenly, ten to each
        // shape kind.
        const bool trigger = i % 5 == 0;
        switch (i % 3) {
            case 0:
                t.Shape<SphereCollider>(o, trigger, r.Range(0.3f, 1.5f));
                break;
            case 1:
                t.Shape<BoxCollider>(
                    o, trigger,
                    Vec3(r.Range(0.5f, 2.0f), r.Range(0.5f, 2.0f), r.Range(0.5f, 2.0f)));
                break;
            default:
                // In this branch i % 3 is 2, so every capsule lies along its local z axis.
                t.Shape<CapsuleCollider>(o, trigger, 0.4f, r.Range(1.0f, 3.0f), i % 3);
                break;
        }
        o.AddComponent<Wobble>().accel = {r.Range(-2.0f, 2.0f), r.Range(-2.0f, 2.0f),
                                          r.Range(-2.0f, 2.0f)};
        o.AddComponent<EventCounter>().hash = &events;
        // These pointers stay usable through the run because nothing in the battle destroys a
        // body.
        bodies.push_back(&rb);
    }
    std::vector<std::uint64_t> hashes;
    for (int s = 0; s < steps; ++s) {
        t.runtime.RunSteps(1);
        // Starts from a copy of the contact hash, so each entry covers all contacts so far while
        // body state never leaks back into events.
        std::uint64_t h = events;
        for (Rigidbody* rb : bodies) {
            const Vec3 p = rb->position();
            const Quat q = rb->rotation();
            const Vec3 v = rb->velocity();
            const Vec3 w = rb->angularVelocity();
            HashBytes(h, &p, sizeof p);
            HashBytes(h, &q, sizeof q);
            HashBytes(h, &v, sizeof v);
            HashBytes(h, &w, sizeof w);
        }
        hashes.push_back(h);
    }
    return hashes;
}

TEST(Determinism, SameSeedSameStateOverAThousandSteps) {
    const auto first = RunBattle(42, 1000);
    const auto second = RunBattle(42, 1000);
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(first[i], second[i]) << "diverged at step " << i + 1;
    // Both sides are the state after step 1, one from seed 43 and one from seed 42. Equal values
    // would mean the hash ignores what it should measure.
    EXPECT_NE(RunBattle(43, 1).back(), first.front());
}

}  // namespace
}  // namespace orv::test
