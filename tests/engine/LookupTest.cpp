/*
 * Checks the ways to find objects and components: by name, tag and type across a scene, and up or
 * down the hierarchy from one object. Scene-wide answers come in creation order and pass over
 * inactive objects unless asked to include them, and anything marked by Destroy is passed over at
 * once. Tag and type answers must stay right while tags change and components come and go, so
 * these tests look up, change the scene and look up again.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Recorder.hpp"
#include "TestWorld.hpp"
#include "engine/Scene.hpp"

namespace orv::test {
namespace {

// The id tells which of several equal components a look-up returned.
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
    // With true the inactive object counts again, and being the oldest it comes first.
    EXPECT_EQ(s.FindObjectOfType<Marker>(true)->id, 1);
    std::vector<int> ids;
    for (auto* m : s.FindObjectsOfType<Marker>()) ids.push_back(m->id);
    EXPECT_EQ(ids, (std::vector<int>{2, 3}));
}

TEST(Lookup, ByTagKeepsUpWithRetaggingAndDestruction) {
    TestWorld world;
    Scene& s = world.scene();
    GameObject& a = s.CreateObject("a");
    GameObject& b = s.CreateObject("b");
    GameObject& c = s.CreateObject("c", &a);
    // Tagged out of creation order: the answer is still in creation order.
    c.SetTag("Player");
    b.SetTag("Player");
    a.SetTag("Player");
    EXPECT_EQ(s.FindGameObjectsWithTag("Player"), (std::vector<GameObject*>{&a, &b, &c}));
    b.SetTag("Enemy");
    EXPECT_EQ(s.FindGameObjectsWithTag("Player"), (std::vector<GameObject*>{&a, &c}));
    EXPECT_EQ(s.FindWithTag("Enemy"), &b);
    // Counts b alone, whatever else is untagged; a double entry would show as 2.
    const auto untagged = [&] {
        const auto all = s.FindGameObjectsWithTag("Untagged");
        return std::count(all.begin(), all.end(), &b);
    };
    EXPECT_EQ(untagged(), 0);
    b.SetTag("Untagged");
    EXPECT_EQ(untagged(), 1);
    EXPECT_EQ(s.FindWithTag("Enemy"), nullptr);
    // Marked, then gone with its subtree.
    s.Destroy(a);
    EXPECT_TRUE(s.FindGameObjectsWithTag("Player").empty());
    world.Step();
    EXPECT_TRUE(s.FindGameObjectsWithTag("Player").empty());
    // A tag whose holders have all gone must still take a new one.
    GameObject& d = s.CreateObject("d");
    d.SetTag("Player");
    EXPECT_EQ(s.FindWithTag("Player"), &d);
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

    // The inactive hud hides deep below it, so the first match is other. With inactive objects
    // included, deep comes first: the search finishes hud's branch before it goes on to other,
    // although other is nearer to the root.
    EXPECT_EQ(root.GetComponentInChildren<Marker>()->id, 2);
    EXPECT_EQ(root.GetComponentInChildren<Marker>(true)->id, 1);
    EXPECT_EQ(root.GetComponentsInChildren<Marker>(true).size(), 2u);
    // The upward search begins at the object itself, so deep finds its own marker; hud has none
    // and gets the one on root. Neither search is stopped by hud being inactive.
    EXPECT_EQ(deep.GetComponentInParent<Marker>()->id, 1);
    root.AddComponent<Marker>().id = 9;
    EXPECT_EQ(hud.GetComponentInParent<Marker>()->id, 9);
    EXPECT_EQ(root.transform().Find("hud/deep"), &deep.transform());
    // A bare name is found at any depth here, while a path has to match the parents too: other is
    // not under hud, so "hud/other" finds nothing.
    EXPECT_EQ(root.transform().Find("deep"), &deep.transform());
    EXPECT_EQ(root.transform().Find("hud/other"), nullptr);
}

}  // namespace
}  // namespace orv::test

namespace orv::test {
namespace {

struct Base : Component {
    int id = 0;
};
// Adds nothing of its own; it is there so that a look-up for Base must also return components of a
// derived type.
struct Derived final : Base {};
/// Adds a Derived to its own object from its Update, once, and looks its type up mid-walk.
struct Spawner final : Component {
    std::vector<Base*> seen;
    bool done = false;
    void Update(float) override {
        // The loop walks the result of one look-up while its body adds a matching component. The
        // newcomer must neither upset the walk nor turn up in it.
        for (Base* b : scene().FindObjectsOfType<Base>()) {
            seen.push_back(b);
            if (!done) {
                done = true;
                gameObject().AddComponent<Derived>().id = 99;
            }
        }
    }
};

// Lists the ids of the active Base components in the order the look-up returns them.
std::vector<int> Ids(Scene& s) {
    std::vector<int> ids;
    for (Base* b : s.FindObjectsOfType<Base>()) ids.push_back(b->id);
    return ids;
}

// The per-type lists are built at the first look-up and then kept by adds and removals.
TEST(Lookup, ByTypeKeepsUpWithComponentsComingAndGoingInCreationOrder) {
    TestWorld world;
    Scene& s = world.scene();
    GameObject& a = s.CreateObject("a");
    a.AddComponent<Base>().id = 1;
    GameObject& b = s.CreateObject("b");
    b.AddComponent<Derived>().id = 2;
    // This look-up comes before the 200 additions, so the later ones test a list that is kept up
    // to date, not one built fresh.
    EXPECT_EQ(Ids(s), (std::vector<int>{1, 2}));
    EXPECT_EQ(s.FindObjectsOfType<Derived>().size(), 1u);

    std::vector<GameObject*> many;
    for (int i = 0; i < 200; ++i) {
        GameObject& o = s.CreateObject("n");
        o.AddComponent<Derived>().id = 10 + i;
        many.push_back(&o);
    }
    // Most go, with their object or alone; a few stay.
    for (int i = 0; i < 200; ++i) {
        // Indexes 0, 50, 100 and 150 stay, which are the ids 10, 60, 110 and 160. Of the others,
        // odd ones go with their object and even ones lose only the component, so both ways of
        // removal are covered.
        if (i % 50 == 0) continue;
        if (i % 2)
            s.Destroy(*many[static_cast<std::size_t>(i)]);
        else
            s.Destroy(*many[static_cast<std::size_t>(i)]->GetComponent<Derived>());
    }
    // The four that stay and the ids 1 and 2 make six, though no frame has ended yet.
    EXPECT_EQ(Ids(s).size(), 6u) << "marked ones are passed over at once";
    world.runtime().Tick(0.02);
    EXPECT_EQ(Ids(s), (std::vector<int>{1, 2, 10, 60, 110, 160}));
    GameObject& late = s.CreateObject("late");
    late.AddComponent<Base>().id = 500;
    a.SetActive(false);
    EXPECT_EQ(Ids(s), (std::vector<int>{2, 10, 60, 110, 160, 500}));
    EXPECT_EQ(s.FindObjectOfType<Base>(true)->id, 1);
    EXPECT_EQ(s.FindObjectsOfType<Derived>().size(), 5u);
    // Two plain Base components (1 and 500) and five Derived ones make seven; the one on the
    // inactive object counts because of true.
    EXPECT_EQ(s.FindObjectsOfType<Component>(true).size(), 7u);
}

TEST(Lookup, ByTypeIsASnapshotThatHooksMayChangeTheSceneUnder) {
    TestWorld world;
    Scene& s = world.scene();
    GameObject& o = s.CreateObject("o");
    o.AddComponent<Base>().id = 1;
    Spawner& spawner = o.AddComponent<Spawner>();
    world.runtime().Tick(0.02);
    ASSERT_EQ(spawner.seen.size(), 1u);
    world.runtime().Tick(0.02);
    // The first frame saw one component; the second sees that one and the added 99, so 1 + 2 = 3.
    EXPECT_EQ(spawner.seen.size(), 3u);
    EXPECT_EQ(spawner.seen.back()->id, 99);
    // Nothing may be left after this, even with inactive objects included, and no frame is needed
    // in between.
    s.DestroyAll();
    EXPECT_TRUE(s.FindObjectsOfType<Base>(true).empty());
}

}  // namespace
}  // namespace orv::test
