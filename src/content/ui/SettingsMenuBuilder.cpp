/*
 * Builds a settings menu: an object with the menu components and the music player, and a hidden
 * modal root that holds the main page and the controls and display pages. The panel's height and
 * the lower rows follow from the number of extra rows, and the button widths from the number of
 * actions, so callers can add both without touching the layout code. The callers' "built"
 * callbacks run during the build, before the SettingsMenu is returned to them.
 */
#include "content/ui/SettingsMenuBuilder.hpp"

#include "content/assets/AssetNames.hpp"
#include "content/ui/ComfortPagesBuilder.hpp"
#include "content/ui/UiFactory.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioClipLibrary.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/audio/ControlsMenu.hpp"
#include "game/audio/DisplayMenu.hpp"
#include "game/audio/SettingsMenu.hpp"

namespace orv {

namespace {
constexpr float kPanelWidth = 1100.0f;
constexpr float kRowWidth = 900.0f;
// Rows and buttons 130 reference pixels tall: 48 dp, a fingertip, on a 1080-pixel phone.
constexpr float kRowHeight = 130.0f;
constexpr float kRowStep = 140.0f;
constexpr float kFirstRowY = -130.0f;

// Gives null when the runtime has no AudioClipLibrary, so the menu can still be built there, with
// null tracks.
AudioClipRef Clip(Scene& scene, std::string_view name) {
    auto* library = scene.runtime().Service<AudioClipLibrary>();
    return library ? library->Find(name) : nullptr;
}
}  // namespace

// The 2 skips the volume sliders at -130 and -270: extra row 0 is at -410 and extra row 1 at -550.
float SettingsMenuExtraRowY(int row) {
    return kFirstRowY - kRowStep * static_cast<float>(2 + row);
}

SettingsMenu& BuildSettingsMenu(Scene& scene, GameObject& canvas,
                                const SettingsMenuOptions& options, GameObject* owner) {
    // Made apart from the panel, so hiding the menu's root does not deactivate the music source or
    // the menu components.
    GameObject& holder = scene.CreateObject("SettingsMenu", owner);
    SettingsMenu& menu = holder.AddComponent<SettingsMenu>();
    Handle<SettingsMenu> self(menu);

    AudioSource& music = holder.AddComponent<AudioSource>();
    music.loop = true;
    menu.BGmusic = music;
    menu.musicTrack1 = Clip(scene, Sounds::kBattleMusic);
    menu.musicTrack2 = Clip(scene, Sounds::kMenuMusic);

    const int rows = 4 + options.extraRows;  // master, music, extras, dropdown, pages
    // With no extra rows this is 330 + 4 * 140 = 890: the page buttons end at -680 and the bottom
    // buttons start at -720. Each extra row adds 140 to the height and moves the rows below it
    // down by as much, so the gap of 40 stays.
    const float height = 330.0f + kRowStep * static_cast<float>(rows);
    // The menu takes the screen's input; its main page and each sub-page are drawn in it one at
    // a time, so nothing of one page lies over another.
    Panel& panel =
        ui::MakePanel(scene, "ESC", canvas,
                      {{0.5f, 0.5f}, {0, 0}, {kPanelWidth, height}, {0.5f, 0.5f}}, Vec4(0.0f));
    panel.modal = true;
    GameObject& menuRoot = panel.gameObject();
    Panel& mainPanel = ui::MakePanel(scene, "MainPage", menuRoot,
                                     {{0.5f, 0.5f}, {0, 0}, {kPanelWidth, height}, {0.5f, 0.5f}},
                                     Vec4(0.04f, 0.06f, 0.12f, 1.0f));
    GameObject& esc = mainPanel.gameObject();
    menu.mainPage = esc;
    Text& title = ui::MakeText(scene, "Title", esc,
                               {{0.5f, 1}, {0, -30}, {kRowWidth, 80}, {0.5f, 1}}, "Settings", 60);
    title.alignment = TextAlignment::MiddleCenter;

    Slider& master =
        ui::MakeSlider(scene, "MasterVolume", esc,
                       {{0.5f, 1}, {0, kFirstRowY}, {kRowWidth, kRowHeight}, {0.5f, 1}},
                       "Master volume", 0.0f, 1.0f, 0.0f);
    master.onValueChanged.AddListener([self](float) {
        if (SettingsMenu* m = self.Get()) m->ChangeVolume();
    });
    menu.volumSlider = master;
    menu.MusicVolumeSlider =
        ui::MakeSlider(scene, "MusicVolume", esc,
                       {{0.5f, 1}, {0, kFirstRowY - kRowStep}, {kRowWidth, kRowHeight}, {0.5f, 1}},
                       "Music volume", 0.0f, 1.0f, 0.0f);

    // Counts the extra rows in, so the dropdown lands just below the last of them. The label's
    // left edge and the dropdown's right edge are pinned to the row's ends at -450 and 450; the
    // 522-wide dropdown starts at -72, clear of the label's end at -110.
    const float dropdownY = kFirstRowY - kRowStep * static_cast<float>(2 + options.extraRows);
    ui::MakeText(scene, "MusicLabel", esc,
                 {{0.5f, 1}, {-450, dropdownY}, {340, kRowHeight}, {0, 1}}, "Music", 30)
        .alignment = TextAlignment::MiddleLeft;
    menu.MusicDropdown = ui::MakeDropdown(
        scene, "Music", esc, {{0.5f, 1}, {450, dropdownY}, {kRowWidth * 0.58f, kRowHeight}, {1, 1}},
        {"Track 1: Nebula Drift", "Track 2: Hangar Lights"});

    // The controls and display pages open in place of the main page.
    ControlsMenu& controls = BuildControlsPage(scene, menuRoot, holder);
    DisplayMenu& display = BuildDisplayPage(scene, menuRoot, holder);
    // Both builders have already called Refresh by now, so Refresh must not count on parentPage
    // being set.
    controls.parentPage = esc;
    display.parentPage = esc;
    menu.controls = controls;
    menu.display = display;
    Handle<ControlsMenu> controlsHandle(controls);
    Handle<DisplayMenu> displayHandle(display);
    const float pagesY = dropdownY - kRowStep;
    std::vector<SettingsMenuAction> pages;
    pages.push_back({"ControlsButton", "Controls", [controlsHandle] {
                         if (ControlsMenu* m = controlsHandle.Get()) m->Open();
                     }});
    pages.push_back({"DisplayButton", "Display", [displayHandle] {
                         if (DisplayMenu* m = displayHandle.Get()) m->Open();
                     }});
    for (const SettingsMenuAction& a : options.pageActions) pages.push_back(a);
    // Two buttons get a gap of 40 and are 430 wide, at x -450 and 20. Three get a gap of 20 and
    // are about 286.7 wide, at -450, -143.3 and 163.3. The two entries pushed first keep the
    // divisor above zero.
    const float pageGap = pages.size() > 2 ? 20.0f : 40.0f;
    const float pageWidth = (kRowWidth - pageGap * static_cast<float>(pages.size() - 1)) /
                            static_cast<float>(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const float x = -kRowWidth * 0.5f + (pageWidth + pageGap) * static_cast<float>(i);
        Button& b = ui::MakeButton(scene, pages[i].name, esc,
                                   {{0.5f, 1}, {x, pagesY}, {pageWidth, kRowHeight}, {0, 1}},
                                   pages[i].label);
        b.onClick.AddListener(pages[i].onClick);
        // Optional, hence the test. It runs before menu.ESC is set and while the root is not yet
        // hidden.
        if (pages[i].built) pages[i].built(b);
    }

    std::vector<SettingsMenuAction> buttons;
    buttons.push_back({"Back", options.backLabel, [self] {
                           if (SettingsMenu* m = self.Get()) m->backfromESC();
                       }});
    for (const SettingsMenuAction& a : options.actions) buttons.push_back(a);
    buttons.push_back({"Exit", "Exit game", [self] {
                           if (SettingsMenu* m = self.Get()) m->ExitGame();
                       }});
    const float gap = 40.0f;
    // Keeps 60 free at each side of the panel. Back and Exit alone are 470 wide, at x -490 and 20;
    // one caller action between them makes three of 300, at -490, -150 and 190.
    const float width = (kPanelWidth - 120.0f - gap * static_cast<float>(buttons.size() - 1)) /
                        static_cast<float>(buttons.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        const float x = -kPanelWidth * 0.5f + 60.0f + (width + gap) * static_cast<float>(i);
        Button& b =
            ui::MakeButton(scene, buttons[i].name, esc,
                           {{0.5f, 0}, {x, 40}, {width, kRowHeight}, {0, 0}}, buttons[i].label);
        b.onClick.AddListener(buttons[i].onClick);
        if (buttons[i].built) buttons[i].built(b);
    }
    // ESC is the root and not the main page, so switching it off hides whichever page is open.
    menu.ESC = menuRoot;
    menuRoot.SetActive(false);
    return menu;
}

}  // namespace orv
