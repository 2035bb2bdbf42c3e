#include <gtest/gtest.h>

#include "Recorder.hpp"
#include "TestWorld.hpp"
#include "engine/Scene.hpp"

namespace orv::test {
namespace {

struct Marker : Component {
    int id = 0;
};

TEST(Lookup, ByNameTagAndTypeInCreationOrderSkippingInactive) {
    TestWorld world;
    Scene& s = world.scene();
    GameObject& a = s.CreateObject("ship");
    a.SetTag("Player");
    a.AddComponent<Marker>().id = 1;
    GameObject& b = s.CreateObject("ship");
    b.SetTag("Player");
    b.AddComponent<Marker>().id = 2;
    GameObject& c = s.CreateObject("rock");
    c.AddComponent<Marker>().id = 3;

    EXPECT_EQ(s.Find("ship"), &a);
    EXPECT_EQ(s.FindWithTag("Player"), &a);
    EXPECT_EQ(s.FindGameObjectsWithTag("Player"), (std::vector<GameObject*>{&a, &b}));
    EXPECT_EQ(s.FindObjectOfType<Marker>()->id, 1);

    a.SetActive(false);
    EXPECT_EQ(s.Find("ship"), &b);
    EXPECT_EQ(s.FindObjectOfType<Marker>()->id, 2);
    EXPECT_EQ(s.FindObjectOfType<Marker>(true)->id, 1);
    std::vector<int> ids;
    for (auto* m : s.FindObjectsOfType<Marker>()) ids.push_back(m->id);
    EXPECT_EQ(ids, (std::vector<int>{2, 3}));
}

TEST(Lookup, InChildrenIncludingInactiveAndInParents) {
    TestWorld world;
    Scene& s = world.scene();
    GameObject& root = s.CreateObject("root");
    GameObject& hud = s.CreateObject("hud", &root);
    GameObject& deep = s.CreateObject("deep", &hud);
    GameObject& other = s.CreateObject("other", &root);
    deep.AddComponent<Marker>().id = 1;
    other.AddComponent<Marker>().id = 2;
    hud.SetActive(false);

    EXPECT_EQ(root.GetComponentInChildren<Marker>()->id, 2);
    EXPECT_EQ(root.GetComponentInChildren<Marker>(true)->id, 1);
    EXPECT_EQ(root.GetComponentsInChildren<Marker>(true).size(), 2u);
    EXPECT_EQ(deep.GetComponentInParent<Marker>()->id, 1);
    root.AddComponent<Marker>().id = 9;
    EXPECT_EQ(hud.GetComponentInParent<Marker>()->id, 9);
    EXPECT_EQ(root.transform().Find("hud/deep"), &deep.transform());
    EXPECT_EQ(root.transform().Find("deep"), &deep.transform());
    EXPECT_EQ(root.transform().Find("hud/other"), nullptr);
}

}  // namespace
}  // namespace orv::test
