// The HUD's comfort options in a running battle: the on-screen pad's layout (the standard
// layout is exactly the standard regions; drawn on a desktop only once a touch is seen) and
// the colour palettes, which leave every text of the log as it is.
#include <gtest/gtest.h>

#include <cmath>

#include "BattleFixture.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/store/MemoryProfileStore.hpp"
#include "engine/ui/ColourPalette.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"
#include "game/audio/DisplayMenu.hpp"
#include "game/ship/PadRegions.hpp"
#include "game/ship/PadView.hpp"
#include "physics/Rigidbody.hpp"

namespace orv::test {
namespace {

// Regions are given as left, right, bottom and top on a screen 2560 wide. The standard is compared
// region by region, so a failure names the one that moved.
TEST(PadLayout, TheStandardLayoutIsTheStandardRegions) {
    const PadRegions standard = PadRegionsFor(PadLayout{});
    EXPECT_EQ(standard.up, Pad::kUp);
    EXPECT_EQ(standard.down, Pad::kDown);
    EXPECT_EQ(standard.right, Pad::kRight);
    EXPECT_EQ(standard.left, Pad::kLeft);
    EXPECT_EQ(standard.fire, Pad::kFire);
    EXPECT_EQ(standard.skill, Pad::kSkill);
    EXPECT_EQ(standard.speed, Pad::kSpeed);
    // Opacity changes what is drawn, not where.
    EXPECT_EQ(PadRegionsFor({1.0f, 0.3f, false}), standard);

    // Larger from the screen's corners; mirrored for the left hand with the arrows kept.
    const PadRegions large = PadRegionsFor({1.5f, 1.0f, false});
    // Sizes grow from the nearest lower corner: 0 to 400 by 300 to 500, times 1.5, gives 0 to 600
    // by 450 to 750.
    EXPECT_EQ(large.up, (PadRegion{0, 600, 450, 750}));
    // On the right side it is the distance from the right edge that grows: 2560 - 1.5 * 560 = 1720
    // and 2560 - 1.5 * 60 = 2470.
    EXPECT_EQ(large.fire, (PadRegion{1720, 2470, 0, 750}));
    const PadRegions left = PadRegionsFor({1.0f, 1.0f, true});
    // Mirroring takes each edge from 2560: a fire region from 2000 to 2500 becomes 60 to 560.
    EXPECT_EQ(left.fire, (PadRegion{60, 560, 0, 500}));
    EXPECT_EQ(left.up, (PadRegion{2160, 2560, 300, 500}));
    // A plain mirror image would swap the two arrows, so their order is checked by itself.
    EXPECT_LT(left.left.x0, left.right.x0);
}

// A lone ship far from everything, so its cooldown tells whether a press on the pad fired. The
// ship is null if the join failed, and tests check it first.
struct PadBattle {
    Battle battle{1};
    SpaceshipController* ship = nullptr;
    PadBattle() {
        ship = battle.Join(0, {"Ann", 0, 1});
        if (!ship) return;
        battle.Place(0, {0, 2000, 0}, {0, 2000, 100});
        ship->rb->SetDamping(0, 0.99f);
        battle.Step();
    }
    GameObject* Pad() {
        for (PadView* v : battle.runtime(0).scene().FindObjectsOfType<PadView>(true))
            return v->pad.Get();
        return nullptr;
    }
};

// Drawing the pad and reading it are separate: the regions work from the start, while the picture
// waits for a touch.
TEST(PadLayout, OnADesktopThePadIsDrawnOnceATouchIsSeenAndWorksBefore) {
    if (Runtime::PlatformName() == "Android") GTEST_SKIP() << "a phone always draws its pad";
    PadBattle b;
    ASSERT_NE(b.ship, nullptr);
    GameObject* pad = b.Pad();
    ASSERT_NE(pad, nullptr);
    EXPECT_FALSE(pad->activeSelf());
    // The hidden pad's fire region still fires when clicked.
    const double t = b.battle.world().now();
    b.battle.input(0).Pointer(t, {2200, 250});
    b.battle.input(0).Button(t, 0, true);
    b.battle.input(0).Button(t + 0.1, 0, false);
    b.battle.RunSeconds(0.3);
    EXPECT_GT(b.ship->cooldown, 0.0f);
    // A mouse click inside the pad is no touch and must not bring the pad up.
    EXPECT_FALSE(pad->activeSelf());

    // What counts is that this is a touch; it lies outside both the fire and the up region.
    b.battle.input(0).TouchAt(b.battle.world().now(), 0, {1200, 600}, TouchPhase::Began);
    b.battle.input(0).TouchAt(b.battle.world().now() + 0.05, 0, {1200, 600}, TouchPhase::Ended);
    b.battle.RunSeconds(0.2);
    EXPECT_TRUE(pad->activeSelf());
}

TEST(PadLayout, TheDrawnRegionsFollowTheLayoutAndTheShipReadsThem) {
    PadBattle b;
    ASSERT_NE(b.ship, nullptr);
    Runtime& rt = b.battle.runtime(0);
    // Size, opacity and left hand, changed in the middle of a battle: both the drawn pad and the
    // ship must take them up without a new scene.
    rt.display().pad = {1.0f, 0.5f, true};
    b.battle.RunSeconds(0.1);
    PadView* view = rt.scene().FindObjectsOfType<PadView>(true).front();
    const RectTransform& fire = *view->regions[PadView::Fire].rect;
    // Position and size together are the mirrored fire region, 60 to 560 by 0 to 500, so what is
    // drawn is what is read.
    EXPECT_EQ(fire.anchoredPosition, Vec2(60, 0));
    EXPECT_EQ(fire.sizeDelta, Vec2(500, 500));
    EXPECT_FLOAT_EQ(view->regions[PadView::Fire].panel->color.a, 0.04f);
    // Left-handed: the fire region is on the left now, and the old place does nothing.
    const double t = b.battle.world().now();
    b.battle.input(0).Pointer(t, {2200, 250});
    b.battle.input(0).Button(t, 0, true);
    b.battle.input(0).Button(t + 0.1, 0, false);
    b.battle.RunSeconds(0.3);
    // The click at 2200 lies in the standard fire region, which has moved away. Exactly zero means
    // that no shot was fired.
    EXPECT_EQ(b.ship->cooldown, 0.0f);
    b.battle.input(0).Pointer(b.battle.world().now(), {300, 250});
    b.battle.input(0).Button(b.battle.world().now(), 0, true);
    b.battle.RunSeconds(0.1);
    EXPECT_GT(b.ship->cooldown, 0.0f);
}

// The object's name goes before each text, so a difference between two runs shows which element
// changed.
std::vector<std::string> HudTexts(Runtime& rt) {
    std::vector<std::string> out;
    for (Text* t : rt.scene().FindObjectsOfType<Text>(true))
        out.push_back(t->gameObject().name() + ": " + t->text);
    return out;
}

// Plays the same battle once per palette and compares every text on both peers. The logs hold
// random damage amounts, so this also needs the battle to repeat exactly from run to run.
TEST(ColourPalette, ThePaletteChangesNoTextOfTheLog) {
    auto run = [](ColourVision palette) {
        Battle battle(2);
        SpaceshipController* ann = battle.Join(0, {"Ann", 0, 1});
        SpaceshipController* bo = battle.Join(1, {"Bo", 0, 1});
        // The lambda returns a value, and GoogleTest's ASSERT macros work only in functions that
        // return nothing.
        EXPECT_TRUE(ann && bo);
        battle.runtime(0).display().palette = palette;
        battle.runtime(1).display().palette = palette;
        battle.Place(0, {0, 2000, 0}, {0, 2000, 30});
        battle.Place(1, {0, 2000, 30}, {0, 2000, 0});
        battle.input(0).HoldKey(Key::F, battle.world().now(), battle.world().now() + 12.0);
        battle.RunSeconds(12.5);
        std::vector<std::string> texts = HudTexts(battle.runtime(0));
        for (std::string& s : HudTexts(battle.runtime(1))) texts.push_back(std::move(s));
        return texts;
    };
    const std::vector<std::string> standard = run(ColourVision::Standard);
    // Without a hit the logs would hold no coloured damage line and the comparison would prove
    // little.
    bool hit = false;
    for (const std::string& s : standard) hit = hit || s.find("Damage Taken") != std::string::npos;
    EXPECT_TRUE(hit) << "no hit line to compare";
    for (ColourVision p :
         {ColourVision::Deuteranopia, ColourVision::Protanopia, ColourVision::Tritanopia}) {
        SCOPED_TRACE(std::string(PaletteName(p)));
        EXPECT_EQ(run(p), standard);
    }
}

// Red, green and blue stand for warning, ready and information. Each palette may replace them but
// must keep the three different from one another.
TEST(ColourPalette, EachPaletteKeepsTheMeaningsApart) {
    const Vec4 red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, gold{1, 0.84f, 0, 1},
        grey{0.7f, 0.7f, 0.7f, 1};
    EXPECT_EQ(PaletteColour(ColourVision::Standard, red), red);
    for (ColourVision p :
         {ColourVision::Deuteranopia, ColourVision::Protanopia, ColourVision::Tritanopia}) {
        SCOPED_TRACE(std::string(PaletteName(p)));
        const Vec4 w = PaletteColour(p, red), r = PaletteColour(p, green),
                   i = PaletteColour(p, blue);
        EXPECT_TRUE(w != r && r != i && w != i);
        EXPECT_EQ(PaletteColour(p, gold), gold);  // the coins keep their gold
        EXPECT_EQ(PaletteColour(p, grey), grey);
        // Only the hue is replaced; the transparency comes through unchanged, so faded elements
        // stay faded.
        EXPECT_EQ(PaletteColour(p, Vec4(1, 0, 0, 0.3f)).a, 0.3f);
        // A mark in the text tells a warning from a ready state even where the colours are hard to
        // tell apart.
        EXPECT_FALSE(PaletteMark(p, ColourMeaning::Warning).empty());
        EXPECT_NE(PaletteMark(p, ColourMeaning::Warning), PaletteMark(p, ColourMeaning::Ready));
    }
}

// The scale is stored only once the player has chosen it. Until then the key is absent and the
// display's own scale is used, so a new display can still change it.
TEST(DisplayPreferences, TheScaleFollowsTheDisplayUntilThePlayerChoosesOne) {
    DisplayPreferences defaults;
    defaults.defaultUiScale = 1.5f;
    MemoryProfileStore profile;
    DisplayPreferences p = DisplayMenu::Load(profile, defaults);
    EXPECT_FLOAT_EQ(p.uiScale, 1.5f);
    EXPECT_FALSE(p.uiScaleChosen);
    DisplayMenu::Save(profile, p);  // another choice saved: the scale still follows
    EXPECT_FALSE(profile.HasKey("UiScale"));
    struct Case {
        float stored, scale;
    };
    // The stored scale is a percentage. 250 and 10 are held to the limits 2.0 and 0.75, 123 is
    // rounded to 1.25, and a value that is no number gives 1.0 and not the display's 1.5.
    for (const Case c :
         {Case{250, 2.0f}, Case{10, 0.75f}, Case{123, 1.25f}, Case{std::nanf(""), 1.0f}}) {
        profile.SetFloat("UiScale", c.stored);
        EXPECT_FLOAT_EQ(DisplayMenu::Load(profile, defaults).uiScale, c.scale) << c.stored;
    }
    // Stored numbers may be out of range. An unknown palette falls back to the standard one, while
    // pad size and opacity are moved to their nearest limit, so the pad can be neither huge nor
    // invisible.
    profile.SetFloat("ColourPalette", 7);
    profile.SetFloat("PadSize", 9);
    profile.SetFloat("PadOpacity", -1);
    p = DisplayMenu::Load(profile, defaults);
    EXPECT_EQ(p.palette, ColourVision::Standard);
    EXPECT_FLOAT_EQ(p.pad.size, 1.5f);
    EXPECT_FLOAT_EQ(p.pad.opacity, 0.2f);
}

}  // namespace
}  // namespace orv::test
