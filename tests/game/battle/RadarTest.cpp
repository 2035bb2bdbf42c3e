// The radar: which objects it finds, and the marker it shows the pilot.
#include <gtest/gtest.h>

#include <cmath>

#include "BattleFixture.hpp"
#include "TargetDummy.hpp"
#include "content/battle/TemplateNames.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/hud/RadarUI.hpp"
#include "net/NetworkObject.hpp"
#include "net/Session.hpp"

namespace orv::test {
namespace {

// A corner of the battle space with nothing networked in radar range.
const Vec3 kQuiet{0, 6000, 0};

// One pilot at kQuiet, facing +z. If the join fails, radar stays null, so a test must assert it
// before calling Found, which dereferences it unchecked.
struct Scope {
    Battle battle{1};
    SpaceshipController* ship = nullptr;
    RadarUI* radar = nullptr;
    Scope() {
        ship = battle.Join(0, {"Ann", 0, 1});
        if (!ship) return;
        battle.Place(0, kQuiet, kQuiet + Vec3(0, 0, 100));
        radar = ship->radarUI.Get();
    }
    Scene& scene() { return battle.runtime(0).scene(); }
    // The offset starts at the ship's own position, so its length is the distance the radar
    // measures: {0, 0, 100} lies 100 units dead ahead.
    GameObject& Dummy(const std::string& name, Vec3 offset, float radius = 1.0f) {
        return MakeDummy(scene(), name, kQuiet + offset, radius);
    }
    // Returns the nearest target's name, or an empty string for none, so one comparison covers
    // both outcomes.
    std::string Found() {
        NetworkObject* found = radar->FindNearestObject();
        // The yes-or-no query answers alike in every case the nearest one is asked.
        EXPECT_EQ(radar->HasTargetInRange(), found != nullptr);
        return found ? found->gameObject().name() : "";
    }
};

// The radar sits on the ship's own object and its player is that ship's network object. With
// nothing else near, the empty result also shows that the ship does not find itself.
TEST(Radar, TheShipsRadarIsBoundAtStartUp) {
    Scope scope;
    ASSERT_NE(scope.radar, nullptr);
    EXPECT_EQ(&scope.radar->gameObject(), &scope.ship->gameObject());
    EXPECT_EQ(scope.radar->player.Get(), scope.ship->Object());
    EXPECT_FALSE(scope.battle.logs(0).Contains("RadarUI not found"));
    EXPECT_EQ(scope.Found(), "");  // an empty sky
}

// The match is case-sensitive and tied to the start of the name: "MissileYamato" is skipped, while
// "missile" and "BoMissile" are found. Likewise "leaserBolt1" is skipped but "LaserBolt1" is a
// target, so correcting the spelling of either would change the result.
TEST(Radar, SkipsNamesThatBeginWithTheFixedPrefixes) {
    const std::pair<const char*, bool> cases[] = {
        {"ChatSignal7", false},   {"MonsterGeneration1", false},
        {"leaserBolt1", false},   {"Collider", false},
        {"MissileYamato", false}, {"Cylinder (2)", false},
        {"Sphere", false},        {"MonsterLaser1", false},
        {"BoMissile", true},      {"LaserBolt1", true},
        {"missile", true},        {"Stone Monster 3", true},
        {"xChatSignal", true},
    };
    for (auto [name, found] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(IsRadarSkippedName(name), !found);
        // A new battle for each name keeps the previous dummy from being the one found.
        Scope scope;
        ASSERT_NE(scope.radar, nullptr);
        scope.Dummy(name, {0, 0, 100});
        EXPECT_EQ(scope.Found(), found ? name : "");
    }
}

TEST(Radar, NoShotTemplateIsEverATarget) {
    for (std::string_view name :
         {Templates::kMissile, Templates::kHeavyMissile, Templates::kBeam, Templates::kLaserBolt[0],
          Templates::kLaserBolt[1], Templates::kLaserBolt[2], Templates::kLaserBolt[3],
          Templates::kLaserBolt[4], Templates::kLaserBolt[5], Templates::kStoneMonsterBolt,
          Templates::kSpaceshipMonsterBolt, Templates::kSpawnAreaPrefix}) {
        EXPECT_TRUE(IsRadarSkippedName(name)) << name;
    }
    // Spawned for real, a salvo's missiles do not lock the radar onto each other.
    Scope scope;
    ASSERT_NE(scope.radar, nullptr);
    Session* s = scope.battle.runtime(0).Service<Session>();
    // The shots appear 50 units ahead, far inside the range, so distance cannot be what keeps them
    // from being found.
    for (std::string_view name : {Templates::kMissile, Templates::kBeam, Templates::kLaserBolt[0],
                                  Templates::kStoneMonsterBolt})
        ASSERT_NE(s->Spawn(name, kQuiet + Vec3(0, 0, 50), QuatIdentity(), s->LocalPlayer()),
                  nullptr);
    scope.battle.Step();
    EXPECT_EQ(scope.Found(), "");
}

// At 3000 with radius 100 the near side of the sphere is at 2900, yet the rock is not found: the
// shape does not count, and a distance equal to the limit is already outside. At 2999 it is found.
TEST(Radar, RangeIsMeasuredToTheCentreAndStrictly) {
    struct Case {
        float distance;
        float radius;
        bool found;
    };
    for (Case c :
         {Case{2999.0f, 1.0f, true}, Case{3000.0f, 100.0f, false}, Case{3050.0f, 100.0f, false}}) {
        SCOPED_TRACE(c.distance);
        Scope scope;
        ASSERT_NE(scope.radar, nullptr);
        scope.Dummy("Rock", {0, 0, c.distance}, c.radius);  // its shape reaches into range
        EXPECT_EQ(scope.Found(), c.found ? "Rock" : "");
    }
}

// The collider is on the child "Wing", which has no network object of its own, and the radar does
// not fall back to the parent "Hull". In the second half both ties lie 200 units away against 400
// for "Far", and the one created first is returned.
TEST(Radar, AChildColliderNeedsItsOwnNetworkedObject) {
    Scope scope;
    ASSERT_NE(scope.radar, nullptr);
    GameObject& parent = scope.Dummy("Hull", {0, 0, 100}, 0.0f);
    GameObject& part = scope.scene().CreateObject("Wing", &parent);
    part.AddComponent<SphereCollider>().radius = 3.0f;
    EXPECT_EQ(scope.Found(), "");
    // The nearest counts, whatever lies farther off; the first listed wins a tie.
    scope.Dummy("Far", {0, 0, 400});
    scope.Dummy("TieA", {0, 200, 0});
    scope.Dummy("TieB", {0, -200, 0});
    EXPECT_EQ(scope.Found(), "TieA");
}

TEST(Radar, MarkerShowsNameDistanceScaleAndAimPicture) {
    Scope scope;
    ASSERT_NE(scope.radar, nullptr);
    GameObject& rock = scope.Dummy("Rock", {0, 0, 150});
    scope.battle.Step();
    GameObject* marker = scope.radar->currentUIInstance.Get();
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->transform().parent(), &scope.ship->transform());
    // The marker floats 2 units above the target's centre.
    EXPECT_NEAR(Distance(marker->transform().position(), kQuiet + Vec3(0, 2, 150)), 0.0f, 1e-3f);
    // The scale grows with distance. The values expected here fit 0.01 + 0.99 * distance / 3000:
    // 150 units give 0.01 + 0.0495 = 0.0595, and 2999 units give almost 1.
    EXPECT_NEAR(marker->transform().localScale().x, 0.0595f, 1e-5f);
    Text* label = marker->GetComponentInChildren<Text>(true);
    ASSERT_NE(label, nullptr);
    // The label shows ten times the distance in units, with two decimals: 150 becomes 1500.00.
    EXPECT_EQ(label->text, "Rock\n1500.00 KM");
    Image* picture = scope.radar->radarImage.Get();
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->sprite, scope.radar->aimRadarSprite);  // dead ahead
    EXPECT_NE(scope.radar->aimRadarSprite, scope.radar->defaultRadarSprite);

    struct Case {
        float degrees;
        bool aimed;
    };
    // The rock circles the ship at a constant 150 units, so only the angle off the nose changes.
    // The aim picture must still show at 15 degrees and be gone by 25.
    for (Case c : {Case{15.0f, true}, Case{25.0f, false}, Case{170.0f, false}}) {
        SCOPED_TRACE(c.degrees);
        const float a = c.degrees * 3.14159265f / 180.0f;
        rock.transform().SetPosition(kQuiet + Vec3(150.0f * std::sin(a), 0, 150.0f * std::cos(a)));
        scope.battle.Step();
        EXPECT_EQ(picture->sprite,
                  c.aimed ? scope.radar->aimRadarSprite : scope.radar->defaultRadarSprite);
        EXPECT_EQ(scope.radar->currentUIInstance.Get(), marker);  // the same marker, moved
    }
    // The range empties: the marker goes, and the next target gets a fresh one.
    scope.scene().Destroy(rock);
    scope.battle.Step();
    scope.battle.Step();
    EXPECT_EQ(scope.radar->currentUIInstance.Get(), nullptr);
    EXPECT_EQ(scope.scene().Find(std::string(Templates::kRadarMarker)), nullptr);
    scope.Dummy("Next", {0, 0, 3000 - 1});
    scope.battle.Step();
    ASSERT_NE(scope.radar->currentUIInstance.Get(), nullptr);
    EXPECT_NEAR(scope.radar->currentUIInstance->transform().localScale().x, 1.0f, 1e-3f);
}

// The marker belongs to the pilot's own peer, but the search itself must also work on a remote
// copy of the ship. Names are local to a peer: the same ship is "Xwing1" for Ann and "Bo" on Bo's
// own peer.
TEST(Radar, OnlyThePilotsPeerShowsAMarkerButEveryPeerAnswers) {
    Battle battle(2);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    SpaceshipController* bo = battle.Join(1, {"Bo", 1, 1});
    ASSERT_TRUE(ann && bo);
    battle.Place(0, kQuiet, kQuiet + Vec3(0, 0, 100));
    battle.Place(1, kQuiet + Vec3(0, 0, 100), kQuiet + Vec3(0, 0, 300));
    battle.RunSeconds(0.5);
    // Ann's radar marks Bo's ship, by the name it bears on Ann's peer.
    GameObject* marker = ann->radarUI->currentUIInstance.Get();
    ASSERT_NE(marker, nullptr);
    const std::string label = marker->GetComponentInChildren<Text>(true)->text;
    // The first 11 characters are the name, the line break and the whole-number distance, 100
    // units times ten. The decimals are left unchecked, so a slight drift of the ships above 100
    // units does not fail the test.
    EXPECT_EQ(label.substr(0, 11), "Xwing1\n1000") << label;
    EXPECT_EQ(label.substr(label.size() - 3), " KM");
    // Bo's copy of Ann's ship on Bo's peer: no marker, but the query still answers.
    SpaceshipController* annOnBo = battle.ShipOf(1, 0);
    ASSERT_NE(annOnBo, nullptr);
    auto* annRadarOnBo = annOnBo->GetComponent<RadarUI>();
    ASSERT_NE(annRadarOnBo, nullptr);
    EXPECT_EQ(annRadarOnBo->currentUIInstance.Get(), nullptr);
    ASSERT_NE(annRadarOnBo->FindNearestObject(), nullptr);
    EXPECT_EQ(annRadarOnBo->FindNearestObject()->gameObject().name(), "Bo");
}

}  // namespace
}  // namespace orv::test
