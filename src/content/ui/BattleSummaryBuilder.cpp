/*
 * Registers a template whose builder makes the battle summary's canvas. The builder puts a
 * BattleSummary component on the canvas, lays a shade and a modal page under it, and stores the
 * page's texts and buttons in the component. The texts start empty and the buttons get no click
 * listener here, so this code settles only the layout, the colours and the two button labels.
 */
#include "content/ui/BattleSummaryBuilder.hpp"

#include "content/ui/UiFactory.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/ship/BattleSummary.hpp"

namespace orv {

namespace {

/// In front of every screen's own canvases.
constexpr int kSummarySortingOrder = 100;

// Pins the line's top centre to the page's top centre, so y is negative and runs down. The box is
// 1.5 times the font size tall: the 60-point title at -30 ends at -120, above the next line at
// -140.
Text& Line(Scene& scene, GameObject& page, const char* name, float y, float size, Vec4 color) {
    Text& t = ui::MakeText(scene, name, page, {{0.5f, 1}, {0, y}, {1500, size * 1.5f}, {0.5f, 1}},
                           "", size);
    t.alignment = TextAlignment::MiddleCenter;
    t.color = color;
    return t;
}

GameObject& BuildBattleSummary(Scene& scene) {
    GameObject& canvas = ui::MakeCanvas(scene, BattleSummary::kTemplate, nullptr);
    canvas.GetComponent<Canvas>()->sortingOrder = kSummarySortingOrder;
    BattleSummary& summary = canvas.AddComponent<BattleSummary>();
    // The screen underneath stays in sight, dimmed.
    ui::MakePanel(scene, "SummaryShade", canvas, {{0.5f, 0.5f}, {0, 0}, {2560, 1080}, {0.5f, 0.5f}},
                  Vec4(0.0f, 0.0f, 0.0f, 0.55f));
    Panel& panel = ui::MakePanel(scene, "SummaryPage", canvas,
                                 {{0.5f, 0.5f}, {0, 0}, {1600, 760}, {0.5f, 0.5f}},
                                 Vec4(0.03f, 0.05f, 0.10f, 0.96f));
    panel.modal = true;
    GameObject& page = panel.gameObject();
    const Vec4 white(0.95f, 0.97f, 1.0f, 1.0f);
    summary.titleText = Line(scene, page, "SummaryTitle", -30, 60, white);
    summary.causeText = Line(scene, page, "SummaryCause", -140, 46, Vec4(1.0f, 0.55f, 0.45f, 1.0f));
    summary.coinsText = Line(scene, page, "SummaryCoins", -230, 46, Vec4(1.0f, 0.84f, 0.3f, 1.0f));
    summary.timeText = Line(scene, page, "SummaryTime", -320, 46, white);
    summary.guestText =
        Line(scene, page, "SummaryGuestOffer", -420, 36, Vec4(0.6f, 1.0f, 0.7f, 1.0f));
    summary.hintText = Line(scene, page, "SummaryHint", -690, 30, Vec4(0.7f, 0.78f, 0.9f, 1.0f));
    // Placed from the page's bottom edge, 110 to 210 up, which is 40 above the hint line. The two
    // 560-wide buttons are centred at -320 and 320, leaving 80 between them.
    summary.continueButton =
        ui::MakeButton(scene, "SummaryContinue", page,
                       {{0.5f, 0}, {-320, 110}, {560, 100}, {0.5f, 0}}, "Continue");
    summary.accountButton =
        ui::MakeButton(scene, "SummaryCreateAccount", page,
                       {{0.5f, 0}, {320, 110}, {560, 100}, {0.5f, 0}}, "Create an account");
    return canvas;
}

}  // namespace

void RegisterBattleSummaryTemplate(Runtime& runtime) {
    runtime.templates().Register(BattleSummary::kTemplate,
                                 [](Scene& s) -> GameObject& { return BuildBattleSummary(s); });
}

}  // namespace orv
