// The screen model: safe-area text, the placement of screen canvases inside the safe area, and
// the mapping of pointer positions back onto the canvas.
#include <gtest/gtest.h>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/SettingRules.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/ScreenMetrics.hpp"

namespace orv::test {
namespace {

// The limits are tested from both sides: 8192 is the largest inset accepted and 8193 is refused.
// The twenty-digit row does not fit a 64-bit integer and must be refused rather than wrapped.
TEST(SafeArea, ParsesFourWholePixelInsetsAndNothingElse) {
    struct Case {
        const char* text;
        bool ok;
        SafeArea area;
    };
    const Case cases[] = {
        {"0,0,0,0", true, {}},
        {"90,0,0,24", true, {90, 0, 0, 24}},
        {"8192,1,2,3", true, {8192, 1, 2, 3}},
        {"", false, {}},
        {"1,2,3", false, {}},
        {"1,2,3,4,5", false, {}},
        {"1,2,,4", false, {}},
        {"-1,0,0,0", false, {}},
        {"1.5,0,0,0", false, {}},
        {"8193,0,0,0", false, {}},
        {" 1,2,3,4", false, {}},
        {"1,2,3,4 ", false, {}},
        {"a,b,c,d", false, {}},
        {"99999999999999999999,0,0,0", false, {}},
    };
    for (const Case& c : cases) {
        const auto parsed = SafeArea::Parse(c.text);
        ASSERT_EQ(parsed.has_value(), c.ok) << c.text;
        // CheckSetting returns a problem where Parse returns a value, so the two results must be
        // opposite. This keeps the setting's rule and the parser accepting the same text.
        EXPECT_EQ(CheckSetting("SafeArea", c.text).has_value(), !c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(parsed->left, c.area.left);
        EXPECT_EQ(parsed->top, c.area.top);
        EXPECT_EQ(parsed->right, c.area.right);
        EXPECT_EQ(parsed->bottom, c.area.bottom);
        // Accepted text has to come back character for character.
        EXPECT_EQ(parsed->ToString(), c.text);
    }
}

TEST(ScreenMetrics, CanvasesLieInsideTheSafeAreaAndPointersMapBackOntoThem) {
    const Vec2 reference{2560, 1080};
    ScreenMetrics phone;
    phone.size = {2340, 1080};
    // The insets are left, top, right, bottom, which leaves 2340 - 100 - 40 = 2200 by 1080 - 0 -
    // 20 = 1060 pixels.
    phone.safeArea = {100, 0, 40, 20};
    const CanvasPlacement p = PlaceScreenCanvas(phone, reference);
    EXPECT_FLOAT_EQ(p.origin.x, 100.0f);
    EXPECT_FLOAT_EQ(p.scale.x, 2200.0f / 2560.0f);
    EXPECT_FLOAT_EQ(p.scale.y, 1060.0f / 1080.0f);
    // Text follows the horizontal scale here, about 0.859, which is the smaller of the two; the
    // vertical one is about 0.981.
    EXPECT_FLOAT_EQ(p.fontScale, p.scale.x);
    // The canvas's corners land on the safe rectangle's, and map back.
    const Vec4 whole = CanvasRectToScreen({0, 0, 2560, 1080}, p, reference);
    // The result is x, y, width and height in pixels, with y counted down from the top of the
    // screen.
    EXPECT_FLOAT_EQ(whole.x, 100.0f);
    EXPECT_FLOAT_EQ(whole.y, 0.0f);
    EXPECT_FLOAT_EQ(whole.x + whole.z, 2300.0f);
    EXPECT_FLOAT_EQ(whole.y + whole.w, 1060.0f);
    // Canvas y grows upwards while screen y grows downwards, so the largest y of the safe
    // rectangle, 1060, becomes canvas y 0.
    const Vec2 bottomLeft = ScreenToCanvas({100, 1060}, phone, reference);
    EXPECT_NEAR(bottomLeft.x, 0.0f, 1e-3);
    EXPECT_NEAR(bottomLeft.y, 0.0f, 1e-3);
    const Vec2 topRight = ScreenToCanvas({2300, 0}, phone, reference);
    EXPECT_NEAR(topRight.x, 2560.0f, 1e-2);
    EXPECT_NEAR(topRight.y, 1080.0f, 1e-2);
    // A touch under the notch is off the canvas (left of x = 0).
    EXPECT_LT(ScreenToCanvas({50, 500}, phone, reference).x, 0.0f);

    // Insets that leave nothing are ignored rather than folding the canvas away.
    ScreenMetrics broken = phone;
    // 2000 + 1000 is more than the 2340 pixels of width, so the whole screen is used instead.
    broken.safeArea = {2000, 0, 1000, 0};
    EXPECT_EQ(broken.SafeRect(), Vec4(0, 0, 2340, 1080));
    EXPECT_FLOAT_EQ(ScreenMetrics{}.PixelsPerDp(), 1.0f);
    phone.dpi = 420;
    // A dp is one pixel at 160 dpi, so 420 / 160 = 2.625.
    EXPECT_FLOAT_EQ(phone.PixelsPerDp(), 2.625f);
}

TEST(ScreenMetrics, AnElementsScreenRectangleFollowsItsParentsLayout) {
    Runtime runtime;
    Scene& scene = runtime.scene();
    GameObject& root = scene.CreateObject("Canvas");
    root.AddComponent<Canvas>();
    root.AddComponent<RectTransform>().Stretch();
    GameObject& panel = scene.CreateObject("Panel", &root);
    // Pins the panel's bottom-right corner 40 left of and 20 above the canvas's: its right edge is
    // 2560 - 40 = 2520 and its left edge 2520 - 600 = 1920.
    panel.AddComponent<RectTransform>().Place({1, 0}, {-40, 20}, {600, 300}, {1, 0});
    GameObject& button = scene.CreateObject("Button", &panel);
    // Hangs from the panel's top-left corner: x is 1920 + 10 = 1930, and the top edge is 320 - 10
    // = 310 above the bottom of the canvas.
    button.AddComponent<RectTransform>().Place({0, 1}, {10, -10}, {200, 100}, {0, 1});
    GameObject& loose = scene.CreateObject("Loose");

    ScreenMetrics screen;
    screen.size = {2560, 1080};
    auto rect = ScreenRectOf(button, screen);
    ASSERT_TRUE(rect.has_value());
    // Panel: x 1920..2520, y 20..320 from the bottom; button at its top-left corner.
    EXPECT_EQ(*rect, Vec4(1930, 1080 - 310, 200, 100));
    // Taking 256 of 2560 and 108 of 1080 pixels scales both axes by 0.9. The insets are on the
    // right and bottom, so the origin stays at 0 and each value is simply multiplied: the width of
    // 200 becomes 180.
    screen.safeArea = {0, 0, 256, 108};
    rect = ScreenRectOf(button, screen);
    EXPECT_NEAR(rect->x, 1930 * 0.9f, 1e-3);
    EXPECT_NEAR(rect->y, (1080 - 310) * 0.9f, 1e-3);
    EXPECT_NEAR(rect->z, 180, 1e-3);
    EXPECT_FALSE(ScreenRectOf(loose, screen).has_value());
    // The button keeps its layout, but under a world-space canvas it has no fixed place on the
    // screen.
    root.GetComponent<Canvas>()->renderMode = CanvasRenderMode::WorldSpace;
    EXPECT_FALSE(ScreenRectOf(button, screen).has_value());
}

}  // namespace
}  // namespace orv::test
