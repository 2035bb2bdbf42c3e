#pragma once
// A spawn area: a networked scene object with a trigger volume. Once attached to the session
// it places four monsters; while a player ship is inside, it adds one each time its timer
// runs past the spawn period. Only the calls of its state authority go out.
#include "core/Math.hpp"
#include "engine/Handle.hpp"
#include "engine/TemplateRef.hpp"
#include "net/NetworkBehaviour.hpp"

namespace orv {

class Collider;

class MonsterGeneratorlvl1 final : public NetworkBehaviour {
public:
    /// Monsters placed when the area joins the session.
    static constexpr int kStartMonsters = 4;

    Rpc<Vec3> RPC_SpawnMonster{this, &MonsterGeneratorlvl1::SpawnMonster,
                               RpcSources::StateAuthority, RpcTargets::All};

    float oneminut = 0;
    float spawnSecond = 40;
    TemplateRef monsterTemplate;
    Handle<Collider> spawnArea;
    bool isPlayerInside = false;

    /// A random point in the world bounding box of `spawnArea`.
    Vec3 GetRandomPositionWithinCollider();

    /// The start-up spawns, run once the area is part of the session (a call of an object
    /// that is not attached cannot be made).
    void Spawned() override;
    void Update(float dt) override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    void SpawnMonster(Vec3 spawnPosition);
};

}  // namespace orv
