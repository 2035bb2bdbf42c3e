// Menus one page at a time, through the same layout the UI drawer uses: on every page of the
// settings menu (on the login screen, in the hangar and in battle, the battle's with the chat
// open), nothing drawn after the page lies over it and no two of its controls overlap; a
// sub-page replaces its parent and Escape goes back to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "BattleFixture.hpp"
#include "content/Content.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"
#include "game/audio/ControlsMenu.hpp"
#include "game/audio/DisplayMenu.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "game/chat/ChatManager.hpp"

namespace orv::test {
namespace {

// An object's rectangle on the 2560x1080 reference canvas.
Vec4 ReferenceRect(const GameObject& object) {
    // The recursion climbs to the root first, so each rectangle is resolved inside its parent's
    // finished one. A root starts from the whole canvas: x 0, y 0, 2560 wide, 1080 high.
    const Transform* parent = object.transform().parent();
    const Vec4 outer = parent ? ReferenceRect(parent->gameObject()) : Vec4(0, 0, 2560, 1080);
    const RectTransform* rt = object.GetComponent<RectTransform>();
    // An object without a RectTransform hands its parent's rectangle on unchanged, so a plain
    // grouping object doesn't shift what is inside it.
    return rt ? rt->RectIn(outer) : outer;
}

// Each Vec4 is x, y, width, height. The comparisons are strict, so controls that only share an
// edge pass: {0, 0, 100, 50} and {100, 0, 100, 50} fail at 100 < 100 and don't overlap.
bool Overlap(Vec4 a, Vec4 b) {
    return a.x < b.x + b.z && b.x < a.x + a.z && a.y < b.y + b.w && b.y < a.y + a.w;
}

// A Text counts only while it has characters, so an empty label may lie over a page without being
// reported. The other components count whatever they hold.
bool Drawn(const GameObject& o) {
    const Text* t = o.GetComponent<Text>();
    return (t && !t->text.empty()) || o.GetComponent<Button>() || o.GetComponent<Slider>() ||
           o.GetComponent<Toggle>() || o.GetComponent<Dropdown>() || o.GetComponent<InputField>() ||
           o.GetComponent<Panel>() || o.GetComponent<Image>();
}

// Must stay a subset of Drawn: PageProblems drops what isn't drawn before it asks this, so a
// control type added here alone would never be checked.
bool Pressable(const GameObject& o) {
    return o.GetComponent<Button>() || o.GetComponent<Slider>() || o.GetComponent<Toggle>() ||
           o.GetComponent<Dropdown>() || o.GetComponent<InputField>();
}

bool Under(const GameObject& o, const GameObject& root) {
    // The climb starts at the object itself, so an object is under itself as well as under each of
    // its ancestors.
    for (const Transform* t = &o.transform(); t; t = t->parent())
        if (&t->gameObject() == &root) return true;
    return false;
}

// The shown objects of the screen's overlay canvases in the order the drawer draws them.
std::vector<GameObject*> DrawOrder(Scene& scene) {
    std::vector<Canvas*> canvases;
    for (Canvas* c : scene.FindObjectsOfType<Canvas>()) {
        const Transform* parent = c->transform().parent();
        // A canvas inside another is reached by the walk from the outer one; listing it here too
        // would put its objects in the order twice.
        if (parent && parent->gameObject().GetComponentInParent<Canvas>()) continue;
        if (c->renderMode == CanvasRenderMode::WorldSpace) continue;
        // The walk below looks only at activeSelf, so a canvas whose ancestor is switched off has
        // to be dropped here.
        if (!c->gameObject().activeInHierarchy()) continue;
        canvases.push_back(c);
    }
    // Stable, so canvases with the same sortingOrder keep the order in which the scene returned
    // them.
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder < b->sortingOrder;
    });
    std::vector<GameObject*> out;
    // Parents come before their children and siblings follow in order, so later entries lie on
    // top. A switched-off object ends its whole branch.
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        if (!o.activeSelf()) return;
        out.push_back(&o);
        for (Transform* child : o.transform().children()) walk(child->gameObject());
    };
    for (Canvas* c : canvases) walk(c->gameObject());
    return out;
}

// The page shown on top: the last shown modal panel, as the drawer finds it.
GameObject* ShownPage(Scene& scene) {
    // Each later modal panel replaces the one found before it, so the topmost wins. The result is
    // null when no modal panel is shown.
    GameObject* page = nullptr;
    for (GameObject* o : DrawOrder(scene))
        if (const Panel* p = o->GetComponent<Panel>(); p && p->modal) page = o;
    return page;
}

// What lies over the shown page, or overlaps within it, one line each.
std::string PageProblems(Scene& scene, const std::string& where) {
    std::ostringstream out;
    GameObject* page = ShownPage(scene);
    // A missing page is reported as a problem, since an empty string would let a menu that never
    // opened pass.
    if (!page) return where + ": no page shown\n";
    const std::vector<GameObject*> order = DrawOrder(scene);
    // The page came from the same draw order and nothing has changed since, so it is found and the
    // loop can start right after it. What is drawn before the page lies beneath it and isn't
    // checked.
    const auto at = std::find(order.begin(), order.end(), page);
    const Vec4 pageRect = ReferenceRect(*page);
    std::vector<GameObject*> controls;
    for (auto it = at + 1; it != order.end(); ++it) {
        GameObject& o = **it;
        if (!Drawn(o)) continue;
        // Objects outside the page are a problem only where they cover it; they never enter the
        // pairwise check of the page's own controls.
        if (!Under(o, *page)) {
            if (Overlap(ReferenceRect(o), pageRect))
                out << where << ": " << o.name() << " is drawn over " << page->name() << "\n";
            continue;
        }
        if (Pressable(o)) controls.push_back(&o);
    }
    for (std::size_t i = 0; i < controls.size(); ++i)
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            // A control nested in another shares its area by design, so only unrelated controls
            // are compared.
            if (Under(*controls[j], *controls[i]) || Under(*controls[i], *controls[j])) continue;
            if (Overlap(ReferenceRect(*controls[i]), ReferenceRect(*controls[j])))
                out << where << ": " << controls[i]->name() << " overlaps " << controls[j]->name()
                    << "\n";
        }
    return out.str();
}

Button* FindButton(Scene& scene, const std::string& name) {
    for (Button* b : scene.FindObjectsOfType<Button>())
        if (b->gameObject().name() == name) return b;
    return nullptr;
}

// Needs a scene that holds a SettingsMenu, because the result is dereferenced directly.
SettingsMenu& MenuOf(Scene& scene) {
    return *scene.FindObjectOfType<SettingsMenu>(true);
}

// The menu's three pages in turn, opened with its own buttons, and Escape back from each.
std::string EveryPage(Scene& scene, const std::string& screen, const std::function<void()>& frame,
                      const std::function<void()>& escape) {
    // Expects the menu closed and leaves it closed. Layout problems are collected as text for the
    // caller to compare with an empty string, while wrong open or closed states fail here at once.
    // The caller supplies frame and escape because a TestWorld and a Battle advance differently.
    std::string problems;
    SettingsMenu& menu = MenuOf(scene);
    menu.gotoESC();
    frame();
    problems += PageProblems(scene, screen + " settings");
    // Each round must end back on the main page, where the next opener is looked up.
    for (const char* opener : {"ControlsButton", "DisplayButton"}) {
        Button* b = FindButton(scene, opener);
        if (!b) return problems + screen + ": no " + opener + "\n";
        b->Press();
        frame();
        const std::string where = screen + " " + opener;
        problems += PageProblems(scene, where);
        EXPECT_TRUE(menu.subPageOpen()) << where;
        EXPECT_FALSE(menu.mainPage->activeSelf()) << where << ": the main page stays hidden";
        escape();
        EXPECT_TRUE(menu.isOpen()) << where << ": Escape goes back, not out";
        EXPECT_FALSE(menu.subPageOpen()) << where;
        EXPECT_TRUE(menu.mainPage->activeSelf()) << where;
    }
    escape();
    EXPECT_FALSE(menu.isOpen()) << screen << ": Escape on the main page closes the menu";
    return problems;
}

TEST(MenuPages, OnEveryScreenEachPageOfTheSettingsMenuIsAloneAndEscapeGoesBack) {
    TestWorldOptions o;
    o.startScene = -1;
    o.registerContent = [](Runtime& rt) { RegisterContent(rt); };
    TestWorld world(1, o);
    Runtime& rt = world.runtime();
    auto frame = [&] { world.RunSteps(2); };
    auto escape = [&] {
        // Press and release both fall within one fixed step, at t and t + 0.5 step; the three
        // steps that follow give the menu time to react.
        const double t = rt.time().time;
        world.input().KeyDown(t, Key::Escape);
        world.input().KeyUp(t + 0.5 * world.stepSeconds(), Key::Escape);
        world.RunSteps(3);
    };
    std::string problems;
    ASSERT_TRUE(rt.LoadSceneNow(0));
    frame();
    // Scene 0 opens on an intro, which has to be skipped before the login screen shows.
    FindButton(rt.scene(), "Skip")->Press();
    frame();
    problems += EveryPage(rt.scene(), "login", frame, escape);
    ASSERT_TRUE(rt.LoadSceneNow(1));
    frame();
    problems += EveryPage(rt.scene(), "hangar", frame, escape);
    EXPECT_EQ(problems, "");
}

TEST(MenuPages, ABindingCancelledWithEscapeStaysOnTheControlsPage) {
    TestWorldOptions o;
    o.startScene = -1;
    o.registerContent = [](Runtime& rt) { RegisterContent(rt); };
    TestWorld world(1, o);
    Runtime& rt = world.runtime();
    ASSERT_TRUE(rt.LoadSceneNow(1));
    world.RunSteps(2);
    SettingsMenu& menu = MenuOf(rt.scene());
    menu.gotoESC();
    FindButton(rt.scene(), "ControlsButton")->Press();
    ControlsMenu& controls = *menu.controls;
    FindButton(rt.scene(), "ForwardKey")->Press();
    // Without a running capture, the Escape below would test ordinary going back instead of
    // cancelling.
    ASSERT_TRUE(controls.capturing());
    const double t = rt.time().time;
    // Three levels are open now: the capture, the controls page and the menu. One press may end
    // only the innermost.
    world.input().KeyDown(t, Key::Escape);
    world.input().KeyUp(t + 0.5 * world.stepSeconds(), Key::Escape);
    world.RunSteps(3);
    EXPECT_FALSE(controls.capturing());
    EXPECT_TRUE(controls.isOpen()) << "the press ended the capture only";
    EXPECT_TRUE(menu.isOpen());
}

TEST(MenuPages, TheBattleMenuIsAloneWithTheChatOpenAndTheChatFieldShowsOnlyWhileTyping) {
    Battle battle(1);
    SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
    ASSERT_NE(ann, nullptr);
    Scene& scene = battle.runtime(0).scene();
    ChatManager* chat = scene.FindObjectOfType<ChatManager>();
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(chat->chatBox);
    EXPECT_FALSE(chat->chatBox->activeSelf()) << "hidden until the pilot opens it";

    ScriptedInput& in = battle.input(0);
    // Times are relative to the runtime's clock: down after 0.01 s, up after 0.03 s, both inside
    // the 0.1 s run, so the press is over when tap returns.
    auto tap = [&](Key k) {
        const double t = battle.runtime(0).time().time;
        in.KeyDown(t + 0.01, k);
        in.KeyUp(t + 0.03, k);
        battle.RunSeconds(0.1);
    };
    tap(Key::Return);
    ASSERT_TRUE(chat->chatInputField->isFocused());
    EXPECT_TRUE(chat->chatBox->activeSelf());
    in.Text(battle.runtime(0).time().time + 0.01, "half a line");
    battle.RunSeconds(0.1);
    // The menu opened over a chat being typed (a controller's Start does it): the field goes,
    // keeping what was typed.
    ann->settingsMenu->gotoESC();
    battle.RunSeconds(0.1);
    EXPECT_FALSE(chat->chatBox->activeSelf());
    EXPECT_FALSE(chat->chatInputField->isFocused());
    EXPECT_FALSE(battle.runtime(0).input().textEntry()) << "the keys reach the menu";
    EXPECT_EQ(chat->chatInputField->text(), "half a line");
    // Text entry has ended, so T arrives as a key press and not as a letter in the field.
    tap(Key::T);
    EXPECT_FALSE(chat->chatBox->activeSelf()) << "no chat from inside the menu";

    auto frame = [&] { battle.RunSeconds(0.1); };
    auto escape = [&] { tap(Key::Escape); };
    // EveryPage opens the menu itself, so the one opened over the chat is closed first.
    ann->settingsMenu->backfromESC();
    frame();
    std::string problems = EveryPage(scene, "battle", frame, escape);
    EXPECT_EQ(problems, "");
}

}  // namespace
}  // namespace orv::test
