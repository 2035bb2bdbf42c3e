#include "BattleFixture.hpp"

#include <gtest/gtest.h>

#include "content/Content.hpp"
#include "engine/Scene.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"
#include "net/SessionLauncher.hpp"
#include "physics/Rigidbody.hpp"

namespace orv::test {

Battle::Battle(int peers, std::uint64_t seed, net::LinkConditions link)
    : hub_(std::make_shared<net::LoopbackHub>(seed, link)) {
    TestWorldOptions o;
    o.seed = seed;
    o.startScene = -1;
    o.registerContent = [](Runtime& rt) { RegisterContent(rt); };
    world_ = std::make_unique<TestWorld>(peers, o);
    for (int i = 0; i < peers; ++i) {
        Runtime& rt = runtime(i);
        rt.SetService(std::make_unique<SessionNetwork>(SessionNetwork{hub_}));
        rt.settings().Set("SessionMode", i == 0 ? "host" : "join");
        rt.settings().Set("SessionAddress", "127.0.0.1");
    }
}

Battle::~Battle() = default;

SpaceshipController* Battle::Join(int i, const Pilot& pilot, double maxSeconds) {
    ProfileStore& profile = runtime(i).profile();
    profile.SetString(ProfileKeys::kPlayerName, pilot.name);
    profile.SetFloat(ProfileKeys::kShipType, pilot.type);
    profile.SetFloat(ProfileKeys::kShipLevel, pilot.level);
    for (const auto& [key, value] : pilot.profile) profile.SetFloat(key, value);
    runtime(i).LoadSceneNow(2);
    SpaceshipController* ship = nullptr;
    const bool started = RunUntil(
        [&] {
            ship = ShipOf(i, i);
            return ship && ship->Object() && !ship->rb.IsEmpty() && ship->MaxHealth != 0.0f;
        },
        maxSeconds);
    if (!started) {
        ADD_FAILURE() << "peer " << i << " did not get its ship:\n" << logs(i).Text();
        return nullptr;
    }
    return ship;
}

SpaceshipController* Battle::ShipOf(int viewer, int pilot) {
    Session* pilotSession = runtime(pilot).Service<Session>();
    if (!pilotSession || !pilotSession->LocalPlayer().IsValid()) return nullptr;
    const PlayerId player = pilotSession->LocalPlayer();
    for (SpaceshipController* s :
         runtime(viewer).scene().FindObjectsOfType<SpaceshipController>(true)) {
        if (s->Object() && s->Object()->InputAuthority() == player &&
            !s->gameObject().IsDestroying())
            return s;
    }
    return nullptr;
}

void Battle::Place(int pilot, Vec3 position, Vec3 lookAt) {
    SpaceshipController* ship = ShipOf(pilot, pilot);
    ASSERT_NE(ship, nullptr);
    Transform& t = ship->transform();
    t.SetPositionAndRotation(position, LookRotation(lookAt - position));
    // Keep the look angles in step with the new heading so the next look step holds it.
    const Vec3 e = t.eulerAngles();
    ship->currentRotation = Vec2(e.y, e.x > 180.0f ? e.x - 360.0f : e.x);
    ship->rotationVelocity = Vec2(0.0f);
    if (ship->rb) ship->rb->SetVelocity(Vec3(0.0f));
}

}  // namespace orv::test
