/*
 * Builds the hangar: a lobby with the chosen ship, a panel of upgrades, a ship selection that
 * starts hidden, and the battle finder, account registration and settings menu around them. The
 * code lays out widgets and ship models, then hands LoginManager1 handles to those it works with;
 * most buttons call straight back into its methods. Click actions outlive the function that makes
 * them, so they hold handles and check them on every click. Order matters here: the manager comes
 * before the buttons that call it, the registration before the settings menu that opens it, and
 * the volume slider reaches the sound manager once that menu exists.
 */
#include "content/hangar/HangarScene.hpp"

#include <functional>
#include <string>

#include "content/assets/AssetNames.hpp"
#include "content/assets/ShipLook.hpp"
#include "content/ui/GuestRegistrationBuilder.hpp"
#include "content/ui/SettingsMenuBuilder.hpp"
#include "content/ui/UiFactory.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/render/Camera.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"
#include "game/account/GuestRegistration.hpp"
#include "game/audio/SettingsMenu.hpp"
#include "game/audio/SoundManager.hpp"
#include "game/hangar/BattleFinder.hpp"
#include "game/hangar/LoginManager1.hpp"
#include "game/hangar/ShipDetails.hpp"
#include "game/util/RotateObject.hpp"

namespace orv {

namespace {
// An alpha of 0.8 lets the scene behind show faintly through a panel, which matters for the battle
// finder, as it opens over the stand.
const Vec4 kPanelColor{0.03f, 0.05f, 0.10f, 0.80f};
const Vec4 kLabelColor{0.75f, 0.85f, 1.0f, 1.0f};
const Vec4 kCoinColor{1.0f, 0.85f, 0.35f, 1.0f};
// The stand sits in the middle of the screen, between the side panels, where no widget of
// either view reaches.
const Vec3 kStandPosition{0.0f, 0.0f, 14.5f};

using Action = std::function<void()>;

// Returns the text component so that the caller can store it in a handle. Labels whose content
// changes are made with an empty string here and get their text later through that handle.
Text& Label(Scene& scene, GameObject& parent, const std::string& name, const UiPlace& place,
            const std::string& text, float size,
            TextAlignment alignment = TextAlignment::MiddleLeft, Vec4 color = kLabelColor) {
    Text& t = ui::MakeText(scene, name, parent, place, text, size);
    t.alignment = alignment;
    t.color = color;
    return t;
}

// Buttons are 130 reference pixels tall where the screen has room: 48 dp, a fingertip, on a
// phone 1080 pixels high.
constexpr float kRow = 130.0f;

// The action is taken by value and moved into the button, which runs it long after the builder has
// returned. It must therefore capture handles or copies, not references to the builder's locals.
Button& ActionButton(Scene& scene, GameObject& parent, const std::string& name,
                     const UiPlace& place, const std::string& label, Action action) {
    Button& b = ui::MakeButton(scene, name, parent, place, label);
    b.onClick.AddListener(std::move(action));
    return b;
}

// Battles on the local network to pick from, and a field for an address, in a panel that a
// button under the ship's panel opens over the stand; the lobby's own battle button keeps the
// automatic host-or-join.
void BuildBattleFinder(Scene& scene, GameObject& lobby) {
    // The finder sits on an object of its own beside the panel, not on it, so the component stays
    // active while its panel is switched off. Both are children of the lobby and go inactive with
    // it.
    BattleFinder& finder = scene.CreateObject("BattleFinder", &lobby).AddComponent<BattleFinder>();
    Handle<BattleFinder> self(finder);
    // At 980 wide and centred in the 2560 wide lobby, the panel spans 790 to 1770. The ship panel
    // ends at 760 and, on a canvas of the same width, the upgrades begin at 1800, which leaves 30
    // units free on either side.
    GameObject& panel = ui::MakePanel(scene, "BattleFinderPanel", lobby,
                                      {{0.5f, 0}, {0, 180}, {980, 330}, {0.5f, 0}}, kPanelColor)
                            .gameObject();
    finder.panel = panel;
    ActionButton(scene, lobby, "OtherBattles", {{0, 0}, {40, 40}, {420, 130}, {0, 0}},
                 "Other battles", [self] {
                     if (BattleFinder* f = self.Get()) f->TogglePanel();
                 });
    ActionButton(scene, panel, "FindBattles", {{0, 1}, {20, -16}, {300, 64}, {0, 1}},
                 "Find battles", [self] {
                     if (BattleFinder* f = self.Get()) f->Find();
                 });
    finder.statusText = Label(scene, panel, "FinderStatus", {{0, 1}, {340, -16}, {620, 64}, {0, 1}},
                              "Battles on the local network", 28);
    // Each action copies its own index, and the buttons are appended in the same order, so
    // resultButtons[i] is the button that calls JoinFound(i). Keep the two in step when changing
    // the number of results.
    for (int i = 0; i < 3; ++i) {
        Button& b =
            ActionButton(scene, panel, "FoundBattle" + std::to_string(i),
                         {{0, 1}, {20, -92.0f - 58.0f * i}, {940, 52}, {0, 1}}, "", [self, i] {
                             if (BattleFinder* f = self.Get()) f->JoinFound(i);
                         });
        finder.resultButtons.emplace_back(b);
    }
    InputField& field =
        ui::MakeRect(scene, "BattleAddress", panel, {{0, 0}, {20, 16}, {620, 60}, {0, 0}})
            .AddComponent<InputField>();
    field.placeholder = "Address (host or host:port)";
    field.characterLimit = 64;
    finder.addressField = field;
    ActionButton(scene, panel, "JoinAddress", {{1, 0}, {-20, 16}, {300, 60}, {1, 0}}, "Join",
                 [self] {
                     if (BattleFinder* f = self.Get()) f->JoinTyped();
                 });
}

// A slowly turning stand with one model per variant on it, each the battle ship's own mesh,
// colour and size; all start hidden.
void BuildStand(Scene& scene, GameObject& parent, const std::string& name, bool lobbyDisplays,
                LoginManager1::VariantObjects& objects) {
    // Being a child of its view, the stand goes inactive together with it. That is why the lobby's
    // stand and the selection's can share one world position without showing through each other.
    GameObject& stand = scene.CreateObject(name, &parent);
    stand.transform().SetPosition(kStandPosition);
    GameObject& base = scene.CreateObject(name + "Base", &stand);
    base.transform().SetLocalPosition({0.0f, -2.3f, 0.0f});
    // The mesh that serves as a fireball elsewhere is squashed to a height of 0.12 here, which
    // turns it into a flat plate under the ship.
    base.AddComponent<MeshRenderer>(std::string(Meshes::kExplosion), Vec4(0.3f, 0.4f, 0.55f, 1.0f),
                                    Material::Lit)
        .scale = Vec3(2.8f, 0.12f, 2.8f);
    // The tilt and the spin apply to the turntable alone. The base hangs on the stand next to it
    // and so stays level and still while the ships turn.
    GameObject& turntable = scene.CreateObject(name + "Turntable", &stand);
    turntable.transform().SetEulerAngles({12.0f, 0.0f, 0.0f});
    turntable.AddComponent<RotateObject>().rotationSpeed = {0.0f, 18.0f, 0.0f};
    for (int type = 0; type < kShipTypeCount; ++type) {
        for (std::size_t k = 0; k < kShipLevels.size(); ++k) {
            const int level = static_cast<int>(kShipLevels[k]);
            const ShipLook look = ShipLook::For({static_cast<float>(type), kShipLevels[k]});
            GameObject& ship = scene.CreateObject(
                lobbyDisplays ? LobbyDisplayName(type, level) : PreviewName(type, level),
                &turntable);
            ship.AddComponent<MeshRenderer>(look.mesh, look.hullColor, Material::Lit).scale =
                Vec3(look.scale);
            // The models all stand on the same spot of the turntable, so at most one should be
            // active at a time or they would overlap.
            ship.SetActive(false);
            // The second index is the position in kShipLevels, not the level itself: the model for
            // the second listed level is at [type][1], whatever that level is.
            objects[static_cast<std::size_t>(type)][k] = ship;
        }
    }
}

// One upgrade track. The member pointers name the manager's purchase method and the two handles to
// fill, because those names follow no single pattern: damage uses AddDAMAGELVL and DAMAGELVLcoin,
// laser speed LASERSPEEDLVL and LASERSPEEDLVLc.
struct UpgradeRow {
    const char* name;
    const char* caption;
    void (LoginManager1::*buy)();
    Handle<Text> LoginManager1::*levelText;
    Handle<Text> LoginManager1::*priceText;
};

}  // namespace

void BuildHangarScene(Scene& scene) {
    SoundManager& sound = scene.CreateObject("SoundManager").AddComponent<SoundManager>();

    GameObject& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    // The camera's transform is left as created, and kStandPosition relies on that: moving or
    // turning the camera would shift the ships out of the gap between the side panels.
    cam.AddComponent<Camera>();

    GameObject& managerObj = scene.CreateObject("LoginManager1");
    LoginManager1& manager = managerObj.AddComponent<LoginManager1>();
    manager.audioSource = managerObj.AddComponent<AudioSource>();
    Handle<LoginManager1> self(manager);
    // Turns a manager method without arguments into a click action. Both lambdas capture by copy,
    // so the action stays valid after this function returns, and a click does nothing once the
    // manager is gone.
    auto call = [self](void (LoginManager1::*op)()) -> Action {
        return [self, op] {
            if (LoginManager1* m = self.Get()) (m->*op)();
        };
    };

    GameObject& canvas = ui::MakeCanvas(scene, "Canvas", nullptr, nullptr, true);
    Label(scene, canvas, "Title", {{0, 1}, {40, -20}, {700, 110}, {0, 1}}, "HANGAR", 84);
    Text& message = Label(scene, canvas, "Message", {{0.5f, 1}, {0, -30}, {1000, 80}, {0.5f, 1}},
                          "", 40, TextAlignment::MiddleCenter, Vec4(1.0f, 0.92f, 0.55f, 1.0f));
    manager.messageText = message;
    // Anchored to the right edge but pivoted at its own left, so the offset places its left side:
    // the label covers 640 to 440 units in from the right edge.
    Label(scene, canvas, "CoinsLabel", {{1, 1}, {-640, -40}, {200, 70}, {0, 1}}, "Coins", 38,
          TextAlignment::MiddleLeft, kCoinColor);
    manager.moneyText = Label(scene, canvas, "Coins", {{1, 1}, {-420, -40}, {200, 70}, {0, 1}}, "",
                              44, TextAlignment::MiddleLeft, kCoinColor);
    ActionButton(scene, canvas, "SettingsButton", {{1, 1}, {-30, -16}, {200, kRow}, {1, 1}},
                 "Settings", call(&LoginManager1::gotoESC));

    // The lobby: the chosen ship on its stand, its level and details, the way into battle.
    GameObject& lobby =
        ui::MakeRect(scene, "Lobby", canvas, {{0, 0}, {0, 0}, {2560, 1080}, {0, 0}});
    // The ship panel, the stand, the battle finder and the guest's button are children of this
    // rect and disappear with it. The battle button and the upgrades hang on the canvas instead,
    // so hiding the lobby alone leaves them on screen; the manager has separate handles for them.
    manager.Lobby = lobby;
    GameObject& shipPanel =
        ui::MakePanel(scene, "ShipPanel", lobby, {{0, 0.5f}, {40, -20}, {720, 700}, {0, 0.5f}},
                      kPanelColor)
            .gameObject();
    Label(scene, shipPanel, "ShipHeading", {{0.5f, 1}, {0, -20}, {640, 70}, {0.5f, 1}}, "Your ship",
          50, TextAlignment::MiddleCenter, Vec4(1.0f));
    Label(scene, shipPanel, "LevelLabel", {{0, 1}, {40, -110}, {220, 60}, {0, 1}}, "Level", 36);
    manager.SpacehipLVL =
        Label(scene, shipPanel, "ShipLevel", {{0, 1}, {270, -110}, {400, 60}, {0, 1}}, "", 40,
              TextAlignment::MiddleLeft, Vec4(1.0f));
    manager.SpaceshipDetailsS =
        Label(scene, shipPanel, "DetailsS", {{0, 1}, {40, -190}, {640, 230}, {0, 1}}, "", 34,
              TextAlignment::UpperLeft, Vec4(1.0f));
    ActionButton(scene, shipPanel, "ChangeShip", {{0.5f, 0}, {0, 40}, {640, kRow}, {0.5f, 0}},
                 "Change ship", call(&LoginManager1::GoToSpaceshipSelection));
    BuildStand(scene, lobby, "LobbyStand", true, manager.displays);

    GameObject& letsGo =
        ActionButton(scene, canvas, "LetsGo", {{0.5f, 0}, {0, 30}, {640, kRow}, {0.5f, 0}},
                     "Enter battle", call(&LoginManager1::ChangeScene))
            .gameObject();
    // BotPilot also reads this handle: it takes the button being active in the hierarchy as the
    // sign that it is in the hangar, and presses it after a wait.
    manager.LetsGoButton = letsGo;
    BuildBattleFinder(scene, lobby);

    // The upgrade tracks: level, price and a buy button each.
    GameObject& skills = ui::MakePanel(scene, "Skills", canvas,
                                       {{1, 0.5f}, {-40, -20}, {720, 780}, {1, 0.5f}}, kPanelColor)
                             .gameObject();
    manager.Skills = skills;
    Label(scene, skills, "SkillsHeading", {{0.5f, 1}, {0, -20}, {640, 70}, {0.5f, 1}}, "Upgrades",
          50, TextAlignment::MiddleCenter, Vec4(1.0f));
    Label(scene, skills, "LevelColumn", {{0, 1}, {300, -95}, {120, 44}, {0, 1}}, "Level", 28,
          TextAlignment::MiddleCenter);
    Label(scene, skills, "PriceColumn", {{0, 1}, {430, -95}, {120, 44}, {0, 1}}, "Price", 28,
          TextAlignment::MiddleCenter);
    const UpgradeRow rows[] = {
        {"DAMAGELVL", "Damage", &LoginManager1::AddDAMAGELVL, &LoginManager1::DAMAGELVLt,
         &LoginManager1::DAMAGELVLcoin},
        {"MAXHPLVL", "Hull", &LoginManager1::AddMAXHPLVL, &LoginManager1::MAXHPLVLt,
         &LoginManager1::MAXHPLVLc},
        {"LASERSPEEDLVL", "Laser speed", &LoginManager1::LASERSPEEDLVL,
         &LoginManager1::LASERSPEEDLVLt, &LoginManager1::LASERSPEEDLVLc},
        {"SPEEDLVL", "Thrust", &LoginManager1::SPEEDLVL, &LoginManager1::SPEEDLVLt,
         &LoginManager1::SPEEDLVLc},
        {"ENERGYLVL", "Energy", &LoginManager1::ENERGYLVL, &LoginManager1::ENERGYLVLt,
         &LoginManager1::ENERGYLVLc},
        {"RELODINGLVL", "Reload", &LoginManager1::RELODINGLVL, &LoginManager1::RELODINGLVLt,
         &LoginManager1::RELODINGLVLc},
        {"LASERLVL", "Laser", &LoginManager1::AddLASERLVL, &LoginManager1::LASERLVLt,
         &LoginManager1::LASERLVLc},
    };
    // Offsets run downwards from the panel's top: the rows start at -150, -234, -318 and so on.
    // Each is 70 tall, so a step of 84 leaves a gap of 14.
    float y = -150.0f;
    for (const UpgradeRow& row : rows) {
        const std::string name = row.name;
        Label(scene, skills, name + "Caption", {{0, 1}, {40, y}, {260, 70}, {0, 1}}, row.caption,
              34);
        // A row with a null levelText gets just its caption and button. The price pointer isn't
        // tested separately, so set both or leave both null.
        if (row.levelText) {
            // The dot binds tighter than the member pointer operator, so this assigns to the
            // manager's field that row.levelText points to.
            manager.*row.levelText =
                Label(scene, skills, name + "t", {{0, 1}, {300, y}, {120, 70}, {0, 1}}, "", 36,
                      TextAlignment::MiddleCenter, Vec4(1.0f));
            manager.*row.priceText =
                Label(scene, skills, name + "c", {{0, 1}, {430, y}, {120, 70}, {0, 1}}, "", 36,
                      TextAlignment::MiddleCenter, kCoinColor);
        }
        // Four units down and 62 tall, the button is centred on the 70 unit row.
        ActionButton(scene, skills, "Buy" + name, {{0, 1}, {570, y - 4}, {110, 62}, {0, 1}}, "+",
                     call(row.buy));
        y -= 84.0f;
    }
    manager.moneyText2 = Label(scene, skills, "Coins2", {{0.5f, 0}, {0, 24}, {640, 50}, {0.5f, 0}},
                               "", 32, TextAlignment::MiddleCenter, kCoinColor);

    // The ship selection: type, level, a preview on the stand, Buy and Select.
    GameObject& selection =
        ui::MakeRect(scene, "SpaceshipSelection", canvas, {{0, 0}, {0, 0}, {2560, 1080}, {0, 0}});
    manager.SpaceshipSelection = selection;
    GameObject& choose = ui::MakePanel(scene, "ChoosePanel", selection,
                                       {{0, 0.5f}, {40, -30}, {720, 880}, {0, 0.5f}}, kPanelColor)
                             .gameObject();
    Label(scene, choose, "ChooseHeading", {{0.5f, 1}, {0, -20}, {640, 70}, {0.5f, 1}},
          "Choose a ship", 50, TextAlignment::MiddleCenter, Vec4(1.0f));
    Label(scene, choose, "TypeLabel", {{0, 1}, {40, -100}, {200, kRow}, {0, 1}}, "Type", 36);
    // The options follow the ship type numbers that the weapon rules and the stands use: 0
    // Serenity, 1 X-wing, 2 Yamato. Reordering them would make an option's index disagree with its
    // type.
    manager.dropdown =
        ui::MakeDropdown(scene, "ShipType", choose, {{0, 1}, {250, -100}, {430, kRow}, {0, 1}},
                         {"Serenity", "X-wing", "Yamato"});
    Label(scene, choose, "LevelsLabel", {{0, 1}, {40, -236}, {640, 54}, {0, 1}}, "Level", 36);
    // The click wrapper passes no arguments, so every level needs a method of its own.
    const std::pair<int, void (LoginManager1::*)()> levels[] = {
        {1, &LoginManager1::LVL1Pressed},   {20, &LoginManager1::LVL20Pressed},
        {40, &LoginManager1::LVL40Pressed}, {60, &LoginManager1::LVL60Pressed},
        {80, &LoginManager1::LVL80Pressed}, {100, &LoginManager1::LVL100Pressed}};
    // Fills two rows of three. For i = 4, the column is 1 and the row is 1, which gives x = 256
    // and y = -436 for level 80. levelButtons is indexed by this position, not by the level.
    for (int i = 0; i < 6; ++i) {
        const float x = 40.0f + 216.0f * static_cast<float>(i % 3);
        const float row = -296.0f - 140.0f * static_cast<float>(i / 3);
        manager.levelButtons[static_cast<std::size_t>(i)] =
            ActionButton(scene, choose, "LVL" + std::to_string(levels[i].first),
                         {{0, 1}, {x, row}, {200, kRow}, {0, 1}}, std::to_string(levels[i].first),
                         call(levels[i].second));
    }
    manager.SpaceshipDetails =
        Label(scene, choose, "Details", {{0, 1}, {40, -580}, {640, 130}, {0, 1}}, "", 30,
              TextAlignment::UpperLeft, Vec4(1.0f));
    // The button's own caption stays empty; a separate label of the same size covers it, so the
    // manager can change the wording through BuyText.
    Button& buy = ActionButton(scene, choose, "Buy", {{0, 0}, {40, 30}, {310, kRow}, {0, 0}}, "",
                               call(&LoginManager1::BuyNowPressed));
    // Starts disabled, as Select does below, so neither can be pressed until something enables it.
    buy.interactable = false;
    manager.Buy = buy;
    manager.BuyText =
        Label(scene, buy.gameObject(), "BuyText", {{0, 0}, {0, 0}, {310, kRow}, {0, 0}}, "Buy Now",
              32, TextAlignment::MiddleCenter, Vec4(1.0f));
    Button& select = ActionButton(scene, choose, "Select", {{1, 0}, {-40, 30}, {310, kRow}, {1, 0}},
                                  "Select", call(&LoginManager1::SelectedSpaceship));
    select.interactable = false;
    manager.Select = select;
    // Where the lobby's way into battle stands: back without buying.
    ActionButton(scene, selection, "SelectionBack", {{0.5f, 0}, {0, 30}, {640, kRow}, {0.5f, 0}},
                 "Back", call(&LoginManager1::BackToLobby));
    BuildStand(scene, selection, "SelectionStand", false, manager.previews);
    // The selection covers the same area as the lobby, so one of them must be hidden; the scene
    // opens on the lobby.
    selection.SetActive(false);

    // A guest's way to an account that keeps the guest's progress: a button in the lobby,
    // between the battle finder's and the way into battle, and one in the settings menu;
    // both shown to guests only.
    GuestRegistration& registration = BuildGuestRegistration(scene, canvas);
    manager.registration = registration;
    Handle<GuestRegistration> reg(registration);
    // Spans 480 to 940, between the battle finder's button, which ends at 460, and the battle
    // button, which starts at 960 on a canvas 2560 wide.
    registration.openers.emplace_back(ActionButton(scene, lobby, "CreateAccount",
                                                   {{0, 0}, {480, 40}, {460, kRow}, {0, 0}},
                                                   "Create an account",
                                                   [reg] {
                                                       if (GuestRegistration* r = reg.Get())
                                                           r->Open();
                                                   })
                                          .gameObject());
    SettingsMenuOptions menuOptions;
    // The menu builder creates this button itself, so the entry carries two functions: the first
    // is the click action, the second receives the finished button and adds it to the
    // registration's openers.
    menuOptions.pageActions.push_back({"MenuCreateAccount", "New account",
                                       [self, reg] {
                                           // Leaves the settings before opening the registration,
                                           // so the two are not open on top of each other.
                                           if (LoginManager1* m = self.Get()) m->backfromESC();
                                           if (GuestRegistration* r = reg.Get()) r->Open();
                                       },
                                       [reg](Button& b) {
                                           if (GuestRegistration* r = reg.Get())
                                               r->openers.emplace_back(b.gameObject());
                                       }});
    SettingsMenu& menu = BuildSettingsMenu(scene, canvas, menuOptions, &managerObj);
    manager.menu = menu;
    manager.ESC = menu.ESC;
    // The sound manager was created first, but its slider belongs to the menu, so this link can be
    // made only after BuildSettingsMenu.
    sound.volumSlider = menu.volumSlider;
}

}  // namespace orv
