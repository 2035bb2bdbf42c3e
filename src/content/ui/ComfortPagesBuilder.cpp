/*
 * Builds two settings sub-pages, one for key and controller bindings and one for display options.
 * Each build function puts its menu component on the holder, makes a hidden modal page, fills it
 * with widgets, stores those the component needs and ends with Refresh. Widget callbacks carry a
 * Handle to the component and look it up on each event, doing nothing if the lookup gives null.
 * Because the component sits on the holder and not on the page, turning the page off leaves the
 * component's own object as it was.
 */
#include "content/ui/ComfortPagesBuilder.hpp"

#include <string>

#include "content/ui/UiFactory.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/audio/ControlsMenu.hpp"
#include "game/audio/DisplayMenu.hpp"

namespace orv {

namespace {
// Opaque: nothing of the screen behind a page shows through its text.
const Vec4 kPageColour{0.03f, 0.05f, 0.11f, 1.0f};
// Rows are 56 pixels tall, so this step leaves 10 between them.
constexpr float kRowStep = 66.0f;

// Switches the page off before returning it, so callers add their rows to an object that is
// already inactive. The title box is 80 narrower than the page, 40 on each side.
GameObject& Page(Scene& scene, GameObject& parent, const std::string& name, Vec2 size,
                 const std::string& title) {
    Panel& panel =
        ui::MakePanel(scene, name, parent, {{0.5f, 0.5f}, {0, 0}, size, {0.5f, 0.5f}}, kPageColour);
    panel.modal = true;
    Text& t = ui::MakeText(scene, name + "Title", panel.gameObject(),
                           {{0.5f, 1}, {0, -20}, {size.x - 80, 70}, {0.5f, 1}}, title, 54);
    t.alignment = TextAlignment::MiddleCenter;
    panel.gameObject().SetActive(false);
    return panel.gameObject();
}

// Anchor and pivot are both the top-left corner: at.x runs right, and at.y is negative going down.
Text& RowLabel(Scene& scene, GameObject& page, const std::string& name, Vec2 at, float width,
               const std::string& text, float size = 30) {
    Text& t = ui::MakeText(scene, name, page, {{0, 1}, at, {width, 56}, {0, 1}}, text, size);
    t.alignment = TextAlignment::MiddleLeft;
    return t;
}
}  // namespace

ControlsMenu& BuildControlsPage(Scene& scene, GameObject& menuPanel, GameObject& holder) {
    ControlsMenu& menu = holder.AddComponent<ControlsMenu>();
    Handle<ControlsMenu> self(menu);
    GameObject& page = Page(scene, menuPanel, "ControlsPage", {1500, 1020}, "Controls");
    menu.panel = page;
    RowLabel(scene, page, "KeyHeading", {420, -96}, 260, "Key", 26);
    RowLabel(scene, page, "PadHeading", {700, -96}, 300, "Controller", 26);
    // Columns on the 1500-pixel page: label 40 to 400, key 420 to 680, controller 700 to 1000,
    // conflict text 1020 to 1480. Row 0 sits at -150 and row 3 at -348. Object names are built
    // from ActionName, so two actions sharing a name would give widgets sharing names.
    for (std::size_t i = 0; i < kControlActions; ++i) {
        const auto action = static_cast<ControlAction>(i);
        const std::string name(ControlBindings::ActionName(action));
        const float y = -150.0f - kRowStep * static_cast<float>(i);
        RowLabel(scene, page, name + "Label", {40, y}, 360,
                 std::string(ControlBindings::ActionLabel(action)));
        Button& key =
            ui::MakeButton(scene, name + "Key", page, {{0, 1}, {420, y}, {260, 56}, {0, 1}}, "");
        // The handle and the action are captured by value, because the click comes after this pass
        // of the loop has ended.
        key.onClick.AddListener([self, action] {
            if (ControlsMenu* m = self.Get()) m->BeginKeyCapture(action);
        });
        Button& pad =
            ui::MakeButton(scene, name + "Pad", page, {{0, 1}, {700, y}, {300, 56}, {0, 1}}, "");
        pad.onClick.AddListener([self, action] {
            if (ControlsMenu* m = self.Get()) m->BeginPadCapture(action);
        });
        menu.keyButtons[i] = key;
        menu.padButtons[i] = pad;
        menu.conflictTexts[i] = RowLabel(scene, page, name + "Conflict", {1020, y}, 460, "", 24);
    }
    // The sliders take the two rows after the last action, so a new action moves them down by 66
    // while the bottom buttons stay put. Nine actions would end the lower slider at -866, still
    // above the buttons' top edge at -914.
    const float sliders = -150.0f - kRowStep * static_cast<float>(kControlActions);
    const ControlBindings defaults = ControlBindings::Defaults();
    Slider& dead =
        ui::MakeSlider(scene, "DeadZone", page, {{0, 1}, {40, sliders}, {960, 56}, {0, 1}},
                       "Stick dead zone", 0.0f, 0.9f, defaults.deadZone);
    dead.onValueChanged.AddListener([self](float v) {
        if (ControlsMenu* m = self.Get()) m->OnDeadZoneChanged(v);
    });
    Slider& look = ui::MakeSlider(scene, "PadLookSpeed", page,
                                  {{0, 1}, {40, sliders - kRowStep}, {960, 56}, {0, 1}},
                                  "Stick look speed", 0.0f, 200.0f, defaults.padLookSpeed);
    look.onValueChanged.AddListener([self](float v) {
        if (ControlsMenu* m = self.Get()) m->OnLookSpeedChanged(v);
    });
    menu.deadZoneSlider = dead;
    menu.lookSpeedSlider = look;
    ui::MakeButton(scene, "RestoreDefaults", page, {{0, 0}, {60, 30}, {560, 76}, {0, 0}},
                   "Restore defaults")
        .onClick.AddListener([self] {
            if (ControlsMenu* m = self.Get()) m->RestoreDefaults();
        });
    ui::MakeButton(scene, "ControlsBack", page, {{1, 0}, {-60, 30}, {360, 76}, {1, 0}}, "Back")
        .onClick.AddListener([self] {
            if (ControlsMenu* m = self.Get()) m->Close();
        });
    // Comes last, once the panel, buttons, conflict texts and sliders are all stored in the
    // component.
    menu.Refresh();
    return menu;
}

DisplayMenu& BuildDisplayPage(Scene& scene, GameObject& menuPanel, GameObject& holder) {
    DisplayMenu& menu = holder.AddComponent<DisplayMenu>();
    Handle<DisplayMenu> self(menu);
    GameObject& page = Page(scene, menuPanel, "DisplayPage", {1240, 860}, "Display");
    menu.panel = page;
    Slider& scale = ui::MakeSlider(scene, "UiScale", page, {{0, 1}, {40, -130}, {1160, 60}, {0, 1}},
                                   "UI scale (%)", 75.0f, 200.0f, 100.0f);
    scale.wholeNumbers = true;
    scale.onValueChanged.AddListener([self](float v) {
        if (DisplayMenu* m = self.Get()) m->OnUiScaleChanged(v);
    });
    menu.uiScaleSlider = scale;
    RowLabel(scene, page, "PaletteLabel", {40, -210}, 460, "Colour palette");
    // The listener gets a number and not the option's text, so the order of this list has to agree
    // with what OnPaletteChanged takes each number to mean. The right edge, 526 + 674 = 1200,
    // lines up with that of the slider above.
    Dropdown& palette =
        ui::MakeDropdown(scene, "Palette", page, {{0, 1}, {526, -210}, {674, 60}, {0, 1}},
                         {"Standard", "Deuteranopia (red-green)", "Protanopia (red-green)",
                          "Tritanopia (blue-yellow)"});
    palette.onValueChanged.AddListener([self](int v) {
        if (DisplayMenu* m = self.Get()) m->OnPaletteChanged(v);
    });
    menu.paletteDropdown = palette;

    // The pad's rows hang from a rectangle of their own, so padRows gives the component one object
    // for the whole group. Offsets inside it count from its top: the preset row at -300 lies at
    // -590 on the page.
    GameObject& pad =
        ui::MakeRect(scene, "PadLayout", page, {{0, 1}, {0, -290}, {1240, 420}, {0, 1}});
    RowLabel(scene, pad, "PadHeading", {40, 0}, 1000, "On-screen pad", 34);
    Slider& size = ui::MakeSlider(scene, "PadSize", pad, {{0, 1}, {40, -70}, {1160, 60}, {0, 1}},
                                  "Pad size (%)", 50.0f, 150.0f, 100.0f);
    size.wholeNumbers = true;
    size.onValueChanged.AddListener([self](float v) {
        if (DisplayMenu* m = self.Get()) m->OnPadSizeChanged(v);
    });
    Slider& opacity =
        ui::MakeSlider(scene, "PadOpacity", pad, {{0, 1}, {40, -145}, {1160, 60}, {0, 1}},
                       "Pad opacity (%)", 20.0f, 100.0f, 100.0f);
    opacity.wholeNumbers = true;
    opacity.onValueChanged.AddListener([self](float v) {
        if (DisplayMenu* m = self.Get()) m->OnPadOpacityChanged(v);
    });
    Toggle& left =
        ui::MakeRect(scene, "PadLeftHanded", pad, {{0, 1}, {40, -220}, {560, 60}, {0, 1}})
            .AddComponent<Toggle>();
    left.label = "Left-handed";
    left.onValueChanged.AddListener([self](bool on) {
        if (DisplayMenu* m = self.Get()) m->OnLeftHandedChanged(on);
    });
    // PadPresets sets count through its argument, so it has to run before the loop. The names are
    // added in the table's order, which makes entry i of the dropdown preset i.
    int count = 0;
    const DisplayMenu::PadPreset* presets = DisplayMenu::PadPresets(count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.emplace_back(presets[i].name);
    RowLabel(scene, pad, "PresetLabel", {40, -300}, 460, "Preset");
    Dropdown& preset =
        ui::MakeDropdown(scene, "PadPreset", pad, {{0, 1}, {526, -300}, {674, 60}, {0, 1}}, names);
    preset.onValueChanged.AddListener([self](int v) {
        if (DisplayMenu* m = self.Get()) m->OnPadPresetChanged(v);
    });
    menu.padRows = pad;
    menu.padSizeSlider = size;
    menu.padOpacitySlider = opacity;
    menu.leftHandedToggle = left;
    menu.padPresetDropdown = preset;
    ui::MakeButton(scene, "DisplayBack", page, {{1, 0}, {-60, 30}, {360, 76}, {1, 0}}, "Back")
        .onClick.AddListener([self] {
            if (DisplayMenu* m = self.Get()) m->Close();
        });
    menu.Refresh();
    return menu;
}

}  // namespace orv
