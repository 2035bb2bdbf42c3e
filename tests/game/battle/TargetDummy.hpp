#pragma once
// A stand-in receiver for weapon tests: a networked object with a collider that records every
// hit it takes, as a monster would (it discards log lines).
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "game/damage/DamageReceiver.hpp"
#include "net/NetworkObject.hpp"
#include "physics/SphereCollider.hpp"

namespace orv::test {

class TargetDummy final : public Component, public DamageReceiver {
public:
    struct Hit {
        float amount;
        std::string shooter;
    };
    float health = 1e9f;
    std::string displayName = "Dummy";
    std::vector<Hit> hits;

    ReceiverKind Kind() const override { return ReceiverKind::Monster; }
    bool TakeDamage(float damageAmount, std::string_view shooterName) override {
        hits.push_back({damageAmount, std::string(shooterName)});
        health -= damageAmount;
        return health <= 0.0f;
    }
    void AddLog(std::string_view) override {}
    float Health() const override { return health; }
    std::string DisplayName() const override { return displayName; }
};

/// A networked object named `name` at `at`, with a sphere collider of `radius` (none when 0)
/// and, when `receiver`, a TargetDummy. It is not spawned through the session.
inline GameObject& MakeDummy(Scene& scene, const std::string& name, Vec3 at, float radius = 1.0f,
                             bool receiver = true) {
    GameObject& object = scene.CreateObject(name);
    object.transform().SetPosition(at);
    object.AddComponent<NetworkObject>();
    if (radius > 0.0f) object.AddComponent<SphereCollider>().radius = radius;
    if (receiver) object.AddComponent<TargetDummy>();
    return object;
}

}  // namespace orv::test
