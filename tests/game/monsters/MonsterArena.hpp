#pragma once
// Monsters in the real battle scene: spawned by the session's master at chosen places, far
// from the spawn areas, with the pilots' ships placed around them.
#include <string_view>
#include <vector>

#include "BattleFixture.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "game/monsters/Coin.hpp"
#include "game/monsters/Monster.hpp"
#include "game/weapons/Laser.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace orv::test {

/// High above the battle space: no spawn area's monsters reach it.
inline const Vec3 kQuiet{0, 2000, 0};

/// Spawns a monster template through peer `master`'s session; null when refused.
inline Monster* SpawnMonster(Battle& battle, int master, std::string_view name, Vec3 at) {
    Session* s = battle.runtime(master).Service<Session>();
    NetworkObject* o = s ? s->Spawn(name, at) : nullptr;
    return o ? o->gameObject().GetComponent<Monster>() : nullptr;
}

/// Peer `peer`'s copy of `monster` (spawned elsewhere), or null.
inline Monster* CopyOn(Battle& battle, int peer, const Monster& monster) {
    Session* s = battle.runtime(peer).Service<Session>();
    NetworkObject* o = s && monster.Object() ? s->Find(monster.Object()->Id()) : nullptr;
    return o && !o->gameObject().IsDestroying() ? o->gameObject().GetComponent<Monster>() : nullptr;
}

/// Peer `peer`'s copy of the monster with this id, or null once it is gone.
inline Monster* MonsterById(Battle& battle, int peer, NetworkId id) {
    Session* s = battle.runtime(peer).Service<Session>();
    NetworkObject* o = s ? s->Find(id) : nullptr;
    return o && !o->gameObject().IsDestroying() ? o->gameObject().GetComponent<Monster>() : nullptr;
}

template <class T>
std::vector<T*> Live(Battle& battle, int peer) {
    std::vector<T*> out;
    for (T* c : battle.runtime(peer).scene().FindObjectsOfType<T>())
        if (!c->gameObject().IsDestroying()) out.push_back(c);
    return out;
}

/// Bolts on `peer` fired under `shooter`.
inline std::vector<Laser*> BoltsOf(Battle& battle, int peer, std::string_view shooter) {
    std::vector<Laser*> out;
    for (Laser* l : Live<Laser>(battle, peer))
        if (l->shooterName.get().str() == shooter) out.push_back(l);
    return out;
}

}  // namespace orv::test
