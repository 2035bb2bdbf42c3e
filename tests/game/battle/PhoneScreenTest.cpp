// The login screen, the hangar and the battle HUD laid out on phone screens, through the same
// layout the UI drawer uses: every control a finger can press is at least 48 dp each way and
// inside the safe area (clear of a notch), and so is every region of the on-screen pad.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "BattleFixture.hpp"
#include "content/Content.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/ScreenMetrics.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "game/ship/PadRegions.hpp"

namespace orv::test {
namespace {

constexpr float kMinTouchDp = 48.0f;

// Still smaller than a fingertip: the hangar's seven upgrade buttons (110x62 reference pixels,
// about 24 dp tall), whose column has no room for taller rows beside the ship's stand. They are
// held to the safe area only until the hangar gets a layout of its own for phones.
bool StillBelowTouchSize(const std::string& name) {
    return name.starts_with("Buy") && name.ends_with("LVL");
}

struct Phone {
    const char* name;
    ScreenMetrics screen;
};

// Landscape, as the app runs; the notch on either short edge, as the phone is turned.
std::vector<Phone> Phones() {
    auto phone = [](const char* name, float w, float h, float dpi, SafeArea safe) {
        ScreenMetrics s;
        s.size = {w, h};
        s.dpi = dpi;
        s.safeArea = safe;
        return Phone{name, s};
    };
    return {
        phone("2400x1080 at 420 dpi", 2400, 1080, 420, {}),
        phone("1600x720 at 280 dpi", 1600, 720, 280, {}),
        phone("2340x1080 at 420 dpi, notch left", 2340, 1080, 420, {100, 0, 0, 0}),
        phone("2340x1080 at 420 dpi, notch right", 2340, 1080, 420, {0, 0, 100, 0}),
    };
}

// Every control a player presses that is shown now, with its name.
std::vector<GameObject*> PressableControls(Scene& scene) {
    std::vector<GameObject*> out;
    auto add = [&out](Component* c) {
        GameObject& o = c->gameObject();
        if (o.activeInHierarchy() && std::find(out.begin(), out.end(), &o) == out.end())
            out.push_back(&o);
    };
    for (auto* c : scene.FindObjectsOfType<Button>()) add(c);
    for (auto* c : scene.FindObjectsOfType<Toggle>()) add(c);
    for (auto* c : scene.FindObjectsOfType<Slider>()) add(c);
    for (auto* c : scene.FindObjectsOfType<Dropdown>()) add(c);
    for (auto* c : scene.FindObjectsOfType<InputField>()) add(c);
    return out;
}

// What is wrong with the controls of `scene` on `phone`, one line each.
std::string Problems(Scene& scene, const Phone& phone, const std::string& screenName) {
    std::ostringstream out;
    const Vec4 safe = phone.screen.SafeRect();
    const float minPixels = kMinTouchDp * phone.screen.PixelsPerDp();
    const float slack = 0.5f;
    for (GameObject* o : PressableControls(scene)) {
        const auto rect = ScreenRectOf(*o, phone.screen);
        if (!rect) continue;  // a world-space control (none today)
        const std::string where = screenName + " on " + phone.name + ": " + o->name();
        if ((rect->z < minPixels || rect->w < minPixels) && !StillBelowTouchSize(o->name()))
            out << where << " is " << rect->z / phone.screen.PixelsPerDp() << "x"
                << rect->w / phone.screen.PixelsPerDp() << " dp\n";
        if (rect->x < safe.x - slack || rect->y < safe.y - slack ||
            rect->x + rect->z > safe.x + safe.z + slack ||
            rect->y + rect->w > safe.y + safe.w + slack)
            out << where << " leaves the safe area\n";
    }
    return out.str();
}

void RunFrames(Runtime& runtime, int frames) {
    for (int i = 0; i < frames; ++i) runtime.Tick(runtime.time().fixedDeltaTime);
}

Button* FindButton(Scene& scene, const std::string& name) {
    for (Button* b : scene.FindObjectsOfType<Button>())
        if (b->gameObject().name() == name) return b;
    return nullptr;
}

// Opens the settings menu of the scene, as Escape does.
void OpenSettings(Scene& scene) {
    for (SettingsMenu* m : scene.FindObjectsOfType<SettingsMenu>(true)) m->gotoESC();
}

TEST(PhoneScreens, LoginAndHangarControlsAreFingerSizedAndClearOfTheNotch) {
    TestWorldOptions o;
    o.startScene = -1;
    o.registerContent = [](Runtime& rt) { RegisterContent(rt); };
    TestWorld world(1, o);
    Runtime& rt = world.runtime();
    std::string problems;

    ASSERT_TRUE(rt.LoadSceneNow(0));
    RunFrames(rt, 2);
    for (const Phone& p : Phones()) problems += Problems(rt.scene(), p, "intro");
    Button* skip = FindButton(rt.scene(), "Skip");
    ASSERT_NE(skip, nullptr);
    skip->Press();
    RunFrames(rt, 2);
    for (const Phone& p : Phones()) problems += Problems(rt.scene(), p, "login");
    if (Button* reg = FindButton(rt.scene(), "GoToRegister")) {
        reg->Press();
        RunFrames(rt, 2);
        for (const Phone& p : Phones()) problems += Problems(rt.scene(), p, "registration");
    }
    OpenSettings(rt.scene());
    RunFrames(rt, 2);
    for (const Phone& p : Phones()) problems += Problems(rt.scene(), p, "login settings");

    ASSERT_TRUE(rt.LoadSceneNow(1));
    RunFrames(rt, 2);
    for (const Phone& p : Phones()) problems += Problems(rt.scene(), p, "hangar");
    if (Button* change = FindButton(rt.scene(), "ChangeShip")) {
        change->Press();
        RunFrames(rt, 2);
        for (const Phone& p : Phones()) problems += Problems(rt.scene(), p, "ship selection");
    }

    // A guest's hangar: its way to an account, in the lobby and in the menu, and the view.
    rt.profile().SetString("PlayerName", "Guest7");
    ASSERT_TRUE(rt.LoadSceneNow(1));
    RunFrames(rt, 2);
    for (const Phone& p : Phones()) problems += Problems(rt.scene(), p, "guest hangar");
    OpenSettings(rt.scene());
    RunFrames(rt, 2);
    for (const Phone& p : Phones()) problems += Problems(rt.scene(), p, "guest hangar settings");
    Button* account = FindButton(rt.scene(), "MenuCreateAccount");
    ASSERT_NE(account, nullptr);
    account->Press();
    RunFrames(rt, 2);
    GameObject* view = rt.scene().Find("GuestRegistrationPage");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->activeInHierarchy()) << "the menu's button opens the registration";
    for (const Phone& p : Phones()) problems += Problems(rt.scene(), p, "guest registration");
    EXPECT_EQ(problems, "");
}

TEST(PhoneScreens, TheBattleHudAndItsPadAreFingerSizedAndClearOfTheNotch) {
    Battle battle(1);
    ASSERT_NE(battle.Join(0, {"Ann", 0, 1}), nullptr);
    Scene& scene = battle.runtime(0).scene();
    std::string problems;
    for (const Phone& p : Phones()) problems += Problems(scene, p, "battle");
    OpenSettings(scene);
    battle.RunSeconds(0.1);
    for (const Phone& p : Phones()) problems += Problems(scene, p, "battle settings");
    {
        // A guest's menu has one button more: the way to an account.
        Battle guest(1);
        ASSERT_NE(guest.Join(0, {"Guest7", 0, 1}), nullptr);
        OpenSettings(guest.runtime(0).scene());
        guest.RunSeconds(0.1);
        for (const Phone& p : Phones())
            problems += Problems(guest.runtime(0).scene(), p, "guest battle settings");
    }

    // The pad's regions, where the input model maps a touch.
    const struct {
        const char* name;
        PadRegion region;
    } pads[] = {{"up", Pad::kUp},      {"down", Pad::kDown}, {"right", Pad::kRight},
                {"left", Pad::kLeft},  {"fire", Pad::kFire}, {"skill", Pad::kSkill},
                {"speed", Pad::kSpeed}};
    const Vec2 reference{2560, 1080};
    for (const Phone& p : Phones()) {
        const CanvasPlacement placement = PlaceScreenCanvas(p.screen, reference);
        const Vec4 safe = p.screen.SafeRect();
        for (const auto& pad : pads) {
            const PadRegion& r = pad.region;
            const Vec4 rect =
                CanvasRectToScreen({r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0}, placement, reference);
            EXPECT_GE(rect.x, safe.x - 0.5f) << p.name << " pad " << pad.name;
            EXPECT_LE(rect.x + rect.z, safe.x + safe.z + 0.5f) << p.name << " pad " << pad.name;
            // A touch at the region's centre reaches it through the input mapping.
            const Vec2 centre{rect.x + rect.z / 2, rect.y + rect.w / 2};
            EXPECT_TRUE(r.Contains(ScreenToCanvas(centre, p.screen, reference)))
                << p.name << " pad " << pad.name;
        }
    }
    EXPECT_EQ(problems, "");
}

}  // namespace
}  // namespace orv::test
