// Objects created, destroyed, deactivated and reshaped from inside contact callbacks, as
// bolts, coins and blasts do: nothing dangles and the world's books stay balanced.
#include <gtest/gtest.h>

#include "PhysicsTestScene.hpp"

namespace orv::test {
namespace {

// Every contact callback makes one random change to the scene while the world is still delivering
// contacts. Spawned objects get a Chaos too, so the disturbance feeds itself until the spawn cap.
class Chaos : public Component {
public:
    // One counter shared by every Chaos in the test. It must be set before the first contact,
    // because case 2 dereferences it.
    int* spawned = nullptr;
    void OnTriggerEnter(Collider& other) override { Act(other.gameObject()); }
    void OnTriggerExit(Collider& other) override { Act(other.gameObject()); }
    void OnCollisionEnter(Collision& c) override { Act(c.gameObject()); }

private:
    void Act(GameObject& other) {
        Random& r = runtime().random();
        switch (r.Range(0, 8)) {
            case 0:
                scene().Destroy(gameObject());
                break;
            case 1:
                other.SetActive(false);
                break;
            case 2: {
                // The cap counts spawns over the whole run, not live objects, so destroying one
                // frees no slot and the chain reaction stays bounded.
                if (*spawned >= 200) break;
                ++*spawned;
                GameObject& o = scene().CreateObject("spawn");
                // Starting at the spawner's own position puts the new shape among others at once,
                // so it is likely to cause further contacts.
                o.transform().SetPosition(transform().position());
                o.AddComponent<Rigidbody>().SetVelocity(
                    {r.Range(-5.0f, 5.0f), r.Range(-5.0f, 5.0f), 0});
                o.AddComponent<SphereCollider>(0.4f).isTrigger = r.Range(0, 2) == 0;
                o.AddComponent<Chaos>().spawned = spawned;
                break;
            }
            case 3:
                (void)PhysicsWorld::Of(scene()).OverlapSphere(transform().position(), 3.0f);
                break;
            case 4:
                if (auto* c = GetComponent<Collider>()) c->SetEnabled(!c->enabled());
                break;
            case 5: {
                // The part has a collider but no body of its own, so while the parent has one,
                // this changes a compound body in the middle of a callback.
                GameObject& child = scene().CreateObject("part", &gameObject());
                child.transform().SetLocalPosition({0.5f, 0, 0});
                child.AddComponent<BoxCollider>(Vec3(0.3f)).isTrigger = r.Range(0, 2) == 0;
                break;
            }
            case 6:
                // Only the component goes: the object and its collider stay behind without a body.
                if (auto* rb = GetComponent<Rigidbody>()) scene().Destroy(*rb);
                break;
            default:
                other.transform().SetPosition(other.transform().position() + Vec3(0.3f, 0, 0));
                break;
        }
    }
};

TEST(Churn, ChangesFromInsideCallbacksAreSafe) {
    PhysicsTestScene t(7);
    Random& r = t.runtime.random();
    int spawned = 0;
    for (int i = 0; i < 60; ++i) {
        GameObject& o = t.Object("o", {r.Range(-6.0f, 6.0f), r.Range(-6.0f, 6.0f), 0});
        // Every fourth object has no body and every third is a trigger, so objects 0, 12, 24, 36
        // and 48 are triggers without a body.
        if (i % 4 != 0) t.Body(o, {r.Range(-4.0f, 4.0f), r.Range(-4.0f, 4.0f), 0});
        t.Shape<SphereCollider>(o, i % 3 == 0, r.Range(0.3f, 1.2f));
        o.AddComponent<Chaos>().spawned = &spawned;
    }
    for (int s = 0; s < 300; ++s) {
        t.runtime.RunSteps(1);
        // Wake some of what the callbacks deactivated, so they come back inside others.
        for (GameObject* o : t.scene().objects()) {
            if (!o->IsDestroying() && !o->activeSelf() && r.Range(0, 10) == 0) o->SetActive(true);
        }
    }
    std::size_t bodies = 0, colliders = 0;
    for (GameObject* o : t.scene().objects()) {
        // activeSelf would not do here, since a part can be active itself under a deactivated
        // parent.
        if (!o->activeInHierarchy()) continue;
        for (const auto& c : o->components()) {
            if (!c->enabled()) continue;
            if (dynamic_cast<Rigidbody*>(c.get())) ++bodies;
            if (dynamic_cast<Collider*>(c.get())) ++colliders;
        }
    }
    EXPECT_EQ(t.world().bodyCount(), bodies);
    EXPECT_EQ(t.world().colliderCount(), colliders);
    // Guards against a run in which the spawning case never came up.
    EXPECT_GT(spawned, 0);
}

}  // namespace
}  // namespace orv::test
