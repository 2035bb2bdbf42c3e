// The sphere overlap query: exact shapes, creation order, current transforms.
#include <gtest/gtest.h>

#include "PhysicsTestScene.hpp"

namespace orv::test {
namespace {

std::vector<std::string> Names(const std::vector<Collider*>& hits) {
    std::vector<std::string> out;
    for (Collider* c : hits) out.push_back(c->gameObject().name());
    return out;
}

class OverlapScene : public PhysicsTestScene {
public:
    OverlapScene() {
        // The query sphere is radius 5 at the origin. Created in an order unrelated to distance.
        t("capsuleAcross", {0, 0, 7})
            .AddComponent<CapsuleCollider>(0.5f, 10.0f, 0);            // 6.5 away: out
        t("bigBox", {8, 0, 0}).AddComponent<BoxCollider>(Vec3(8.0f));  // centre out, face at 4: in
        t("cornerBox", {4, 4, 4})
            .AddComponent<BoxCollider>(Vec3(2.0f));  // bounds overlap, shape 5.2 away: out
        t("nearSphere", {0, 6, 0}).AddComponent<SphereCollider>(1.5f);  // 4.5 away: in
        t("capsuleAlong", {0, 0, -7})
            .AddComponent<CapsuleCollider>(0.5f, 10.0f, 2);             // reaches z = -2: in
        t("farSphere", {0, -7, 0}).AddComponent<SphereCollider>(1.5f);  // 5.5 away: out
        auto& area = t("area", {-20, 0, 0})
                         .AddComponent<SphereCollider>(16.0f);  // trigger reaching x = -4: in
        area.isTrigger = true;
        GameObject& ship = t("ship", {0, 0, 0});
        Body(ship, Vec3(0.0f));
        GameObject& wing = scene().CreateObject("wing", &ship);
        wing.transform().SetLocalPosition({3, 0, 0});
        wing.AddComponent<SphereCollider>(0.5f);
        ship.AddComponent<SphereCollider>(1.0f);
        t("disabled", {0, 0, 0}).AddComponent<SphereCollider>(1.0f).SetEnabled(false);
    }
    GameObject& t(const std::string& name, Vec3 p) { return Object(name, p); }
};

const std::vector<std::string> kExpected{"bigBox", "nearSphere", "capsuleAlong",
                                         "area",   "wing",       "ship"};

TEST(OverlapSphere, FindsExactlyTheShapesThatReachIntoTheSphereInCreationOrder) {
    OverlapScene s;
    EXPECT_EQ(Names(s.world().OverlapSphere({0, 0, 0}, 5.0f)), kExpected);
    // The same order after the bodies have been stepped and queried again.
    s.runtime.RunSteps(5);
    EXPECT_EQ(Names(s.world().OverlapSphere({0, 0, 0}, 5.0f)), kExpected);
    EXPECT_EQ(Names(s.world().OverlapSphere({0, 0, 0}, 5.0f)), kExpected);
}

TEST(OverlapSphere, SeesWritesAndNewCollidersBeforeTheNextStep) {
    OverlapScene s;
    s.runtime.RunSteps(1);
    GameObject* far = s.scene().Find("farSphere");
    far->transform().SetPosition({0, -6, 0});
    GameObject& fresh = s.Object("fresh", {1, 1, 1});
    fresh.AddComponent<BoxCollider>();
    s.scene().Find("bigBox")->transform().SetPosition({20, 0, 0});
    EXPECT_EQ(Names(s.world().OverlapSphere({0, 0, 0}, 5.0f)),
              (std::vector<std::string>{"nearSphere", "capsuleAlong", "farSphere", "area", "wing",
                                        "ship", "fresh"}));
}

TEST(OverlapSphere, EdgeCases) {
    OverlapScene s;
    EXPECT_TRUE(s.world().OverlapSphere({500, 0, 0}, 5.0f).empty());
    EXPECT_TRUE(s.world().OverlapSphere({0, 0, 0}, -1.0f).empty());
    EXPECT_TRUE(s.world().OverlapSphere({0, std::nanf(""), 0}, 5.0f).empty());
    // A zero radius still finds the shapes containing the point.
    EXPECT_EQ(Names(s.world().OverlapSphere({0, 0, 0}, 0.0f)), std::vector<std::string>{"ship"});
}

}  // namespace
}  // namespace orv::test
