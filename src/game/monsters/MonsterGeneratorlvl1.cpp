/*
 * Places monsters at random points of an area, first as a batch on joining the session, then
 * singly from a timer that `Update` advances. The point is drawn before the remote call and
 * travels as its argument, so `SpawnMonster` uses the caller's position instead of drawing its
 * own. The trigger callbacks only switch `isPlayerInside`, which `Update` tests together with the
 * timer.
 */
#include "game/monsters/MonsterGeneratorlvl1.hpp"

#include <string>

#include "core/Format.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"
#include "physics/Collider.hpp"

namespace orv {

namespace {
std::string FormatVector(Vec3 v) {
    return "(" + FormatF2(v.x) + ", " + FormatF2(v.y) + ", " + FormatF2(v.z) + ")";
}
}  // namespace

void MonsterGeneratorlvl1::Spawned() {
    for (int i = 0; i < kStartMonsters; ++i) RPC_SpawnMonster(GetRandomPositionWithinCollider());
}

void MonsterGeneratorlvl1::Update(float dt) {
    // Time also accumulates while nobody is inside: with a period of 40, a player entering at 50
    // sets off a spawn on the next update. The reset to 0 drops the surplus, so a long wait still
    // yields one monster.
    oneminut += dt;
    if (oneminut > spawnSecond && isPlayerInside) {
        runtime().log().Console("oneminut exceeded spawnSecond (" + FormatGeneral(spawnSecond) +
                                "). Spawning monster.");
        RPC_SpawnMonster(GetRandomPositionWithinCollider());
        oneminut = 0;
    }
}

void MonsterGeneratorlvl1::OnTriggerEnter(Collider& other) {
    if (other.gameObject().tag() != "Player") return;
    isPlayerInside = true;
    runtime().log().Console("Player entered the spawn area.");
}

void MonsterGeneratorlvl1::OnTriggerExit(Collider& other) {
    if (other.gameObject().tag() != "Player") return;
    isPlayerInside = false;
    runtime().log().Console("Player exited the spawn area.");
}

Vec3 MonsterGeneratorlvl1::GetRandomPositionWithinCollider() {
    Collider* area = spawnArea.Get();
    // Without a collider the box has no size and sits at the generator's own position.
    const Bounds box = area ? area->bounds() : Bounds{transform().position(), Vec3(0.0f)};
    const Vec3 lo = box.min(), hi = box.max();
    Random& random = runtime().random();
    // Each axis is drawn separately within the box, so the point can fall outside a collider that
    // does not fill its bounds.
    const float x = random.Range(lo.x, hi.x);
    const float y = random.Range(lo.y, hi.y);
    const float z = random.Range(lo.z, hi.z);
    runtime().log().Console("Random position generated within collider: (" + FormatGeneral(x) +
                            ", " + FormatGeneral(y) + ", " + FormatGeneral(z) + ")");
    return {x, y, z};
}

void MonsterGeneratorlvl1::SpawnMonster(Vec3 spawnPosition) {
    Runtime& rt = runtime();
    rt.log().Console("RPC called to spawn monster at position: " + FormatVector(spawnPosition));
    Session* s = session();
    NetworkObject* monster = nullptr;
    // If a condition fails, `monster` stays null and logs the same error as a failed spawn.
    if (s && Object() && !monsterTemplate.empty())
        monster = s->Spawn(monsterTemplate.name, spawnPosition, QuatIdentity(),
                           Object()->InputAuthority());
    if (monster) {
        rt.log().Console("Monster successfully spawned.");
    } else {
        rt.log().Error("Monster spawn failed.");
    }
}

}  // namespace orv
