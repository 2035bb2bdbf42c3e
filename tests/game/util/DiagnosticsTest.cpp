// The on-screen log and the guard that keeps one UI input dispatcher active.
#include <gtest/gtest.h>

#include "BattleFixture.hpp"
#include "TestWorld.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Text.hpp"
#include "game/util/CustomDebug.hpp"
#include "game/util/EventSystemManager.hpp"

namespace orv::test {
namespace {

// Covers both states of the component: with a text, where the joined lines are shown, and without
// one, where they are still stored.
TEST(CustomDebug, KeepsEveryLineAndShowsThemJoined) {
    TestWorld world;
    Scene& scene = world.scene();
    GameObject& holder = scene.CreateObject("Debug");
    Text& text = holder.AddComponent<Text>();
    CustomDebug& debug = holder.AddComponent<CustomDebug>();
    debug.logs = text;
    EXPECT_EQ(debug.GetAllMessages(), "");
    debug.Log("a");
    debug.Log("b");
    // The newline goes between lines, with none at the end, so a single line reads back unchanged.
    EXPECT_EQ(debug.GetAllMessages(), "a\nb");
    EXPECT_EQ(text.text, "a\nb");
    // Lines also go to the world's own log, not just to the screen text.
    EXPECT_TRUE(world.logs().Contains("b"));

    // Without a text the lines are still kept, and each refresh says why nothing shows.
    CustomDebug& loose = scene.CreateObject("Loose").AddComponent<CustomDebug>();
    // The complaint about the unassigned text comes from the refresh during a step, before
    // anything has been logged to this component.
    world.RunSteps(1);
    EXPECT_TRUE(world.logs().Contains("[CustomDebug] The logs text is not assigned."));
    loose.Log("kept");
    EXPECT_EQ(loose.GetAllMessages(), "kept");
    EXPECT_TRUE(world.logs().Contains("Logs Text component is null."));
}

// A pilot's ship, and objects named like the pilot, each with an event system child.
struct GuardScene {
    // The guard's holder is a child of the ship because the manager looks for the
    // SpaceshipController on its parent. The stray event system sits under a name that matches no
    // pilot used here, so it should end up off.
    explicit GuardScene(TestWorld& world, const std::string& pilotName) : scene(world.scene()) {
        GameObject& ship = scene.CreateObject("ShipRoot");
        ship.AddComponent<SpaceshipController>().NetworkPlayerName = FixedString32(pilotName);
        guardHolder = &scene.CreateObject("Guard", &ship);
        stray = AddWithEventSystem("Stray");
    }
    // The name goes on the outer object and the event system on a child, so a match has to be made
    // on the parent's name.
    EventSystem* AddWithEventSystem(const std::string& name) {
        GameObject& o = scene.CreateObject(name);
        GameObject& holder = scene.CreateObject("EventSystem", &o);
        return &holder.AddComponent<EventSystem>();
    }
    // Kept apart from the constructor so that a test can first add its named objects; the
    // manager's work is checked after the next step.
    void Guard() { guardHolder->AddComponent<EventSystemManager>(); }
    // Borrowed from the TestWorld, which must outlive this struct.
    Scene& scene;
    GameObject* guardHolder = nullptr;
    EventSystem* stray = nullptr;
};

TEST(EventSystemGuard, TurnsOnOnlyTheFirstObjectNamedAfterThePilotTrimmedAnyCase) {
    struct Case {
        const char* pilot;
        // Whether the pilot's name should match "aNN" once trimmed and with case ignored. "Anna"
        // must not: a shared beginning is not enough, and then all three event systems stay off.
        bool matches;
    } const cases[] = {{"Ann", true}, {"  ann\t", true}, {"ANN ", true}, {"Anna", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pilot);
        TestWorld world;
        GuardScene g(world, c.pilot);
        // Creation order matters: both names match "Ann", and the one made first is expected to
        // win.
        EventSystem* first = g.AddWithEventSystem("aNN");
        EventSystem* second = g.AddWithEventSystem("Ann");
        g.Guard();
        world.RunSteps(1);
        EXPECT_FALSE(g.stray->gameObject().activeSelf());
        EXPECT_EQ(first->gameObject().activeSelf(), c.matches);
        EXPECT_FALSE(second->gameObject().activeSelf());
        EXPECT_TRUE(world.logs().Contains("Total EventSystems found in the scene: 3"));
        EXPECT_EQ(world.logs().Contains("Activated EventSystem on aNN"), c.matches);
    }
}

TEST(EventSystemGuard, ReportsAMissingShipOrEventSystem) {
    TestWorld world;
    GuardScene g(world, "Ann");
    // The name matches but there is nothing to switch on, which has its own message.
    world.scene().CreateObject("Ann");  // no event system under it
    g.Guard();
    world.RunSteps(1);
    EXPECT_TRUE(world.logs().Contains("No EventSystem found on Ann or its children."));

    // This object has no parent, so there is no ship to take a pilot's name from.
    world.scene().CreateObject("Shipless").AddComponent<EventSystemManager>();
    world.RunSteps(1);
    EXPECT_TRUE(world.logs().Contains("SpaceshipController not found on parent object."));
    EXPECT_FALSE(g.stray->gameObject().activeSelf());
}

TEST(EventSystemGuard, ThePilotsHudKeepsItsDispatcherWhenOthersJoin) {
    Battle battle(2);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ann, nullptr);
    battle.RunSeconds(0.2);
    auto hudDispatcher = [&] {
        EventSystem* es = ann->gameObject().GetComponentInChildren<EventSystem>(true);
        // activeInHierarchy also fails when a parent is switched off, which activeSelf would not
        // show.
        return es && es->gameObject().activeInHierarchy();
    };
    EXPECT_TRUE(hudDispatcher());
    EXPECT_TRUE(battle.logs(0).Contains("Activated EventSystem on Ann"));
    ASSERT_NE(battle.Join(1, {"Bo", 0, 1}), nullptr);
    // Time for Bo's ship to appear on Ann's peer, where its arrival must not turn her dispatcher
    // off.
    battle.RunSeconds(0.5);
    EXPECT_TRUE(hudDispatcher());
    // On each peer only its own pilot's HUD takes input.
    int active = 0;
    for (EventSystem* es : battle.runtime(0).scene().FindObjectsOfType<EventSystem>()) {
        (void)es;
        // Nothing is filtered here: each result counts, so the expected 1 depends on which objects
        // FindObjectsOfType returns.
        ++active;
    }
    EXPECT_EQ(active, 1);
}

}  // namespace
}  // namespace orv::test
