/*
 * Builds simple screens for the hangar (scene 1) and the credits (scene 3). Both go through
 * BuildScreen, which creates the camera, the slowly turning showcase and a canvas with a title and
 * a body text. The hangar then adds a lobby form to that canvas, and the credits add a button back
 * to scene 0. Both additions look the canvas up by its name, so BuildScreen has to run before
 * them.
 */
#include "content/PlaceholderScenes.hpp"

#include <string>

#include "content/ScreenBehaviours.hpp"
#include "content/assets/AssetNames.hpp"
#include "content/assets/ShipLook.hpp"
#include "content/lobby/LobbyScreen.hpp"
#include "content/ui/UiFactory.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/TemplateRegistry.hpp"
#include "engine/render/Camera.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/ParticleEffect.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"

namespace orv {

namespace {
// The three ship types at rising levels, turning slowly below the title.
void BuildShowcase(Scene& scene) {
    // Indexed by ship type, so it needs an entry for each of the kShipTypeCount types the loop
    // visits.
    const float levels[3] = {1, 60, 100};
    for (int type = 0; type < kShipTypeCount; ++type) {
        const ShipLook look = ShipLook::For({static_cast<float>(type), levels[type]});
        GameObject& ship = scene.CreateObject("Showcase " + look.mesh);
        // The ships stand 7 units apart, at x -7, 0 and 7 for types 0, 1 and 2, and start 40
        // degrees apart in yaw, at 140, 180 and 220, so each shows a different side.
        ship.transform().SetPosition({-7.0f + 7.0f * static_cast<float>(type), -3.2f, 16.0f});
        ship.transform().SetEulerAngles({15.0f, 140.0f + 40.0f * static_cast<float>(type), 0.0f});
        ship.AddComponent<MeshRenderer>(look.mesh, look.hullColor).scale = Vec3(look.scale);
        ship.AddComponent<Spin>().degreesPerSecond = {0.0f, 12.0f, 0.0f};
    }
    GameObject& rock = scene.CreateObject("Showcase monster");
    rock.transform().SetPosition({14.0f, 6.0f, 40.0f});
    rock.AddComponent<MeshRenderer>(std::string(Meshes::kStoneMonster),
                                    Vec4(0.8f, 0.75f, 0.7f, 1.0f))
        .scale = Vec3(2.5f);
    rock.AddComponent<Spin>().degreesPerSecond = {4.0f, 9.0f, 0.0f};
    // The glow shares the rock's position but is an object of its own, not a child, so the rock's
    // Spin does not turn the particles. Moving one means moving the other by hand.
    GameObject& glow = scene.CreateObject("Showcase glow");
    glow.transform().SetPosition({14.0f, 6.0f, 40.0f});
    auto& fx = glow.AddComponent<ParticleEffect>();
    fx.loop = true;
    fx.playOnAwake = true;
    fx.emissionRate = 25.0f;
    fx.startLifetime = 2.5f;
    fx.startSpeed = 2.0f;
    fx.startSize = 1.2f;
    fx.startColor = {1.0f, 0.45f, 0.2f, 1.0f};
}

void BuildScreen(Scene& scene, const std::string& title, const std::string& body) {
    GameObject& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    cam.AddComponent<QuitOnEscape>();
    BuildShowcase(scene);

    // The name matters: BuildLobby and the credits scene fetch this object with Find("Canvas") and
    // dereference the result without a check.
    GameObject& canvasObj = scene.CreateObject("Canvas");
    canvasObj.AddComponent<Canvas>();
    canvasObj.AddComponent<RectTransform>().Stretch();
    canvasObj.AddComponent<EventSystem>();

    GameObject& titleObj = scene.CreateObject("Title", &canvasObj);
    titleObj.AddComponent<RectTransform>().Place({0.5f, 0.6f}, {0, 0}, {1600, 120});
    Text& t = titleObj.AddComponent<Text>();
    t.text = title;
    t.fontSize = 72;
    t.alignment = TextAlignment::MiddleCenter;

    GameObject& bodyObj = scene.CreateObject("Body", &canvasObj);
    bodyObj.AddComponent<RectTransform>().Place({0.5f, 0.45f}, {0, 0}, {1600, 200});
    Text& b = bodyObj.AddComponent<Text>();
    b.text = body;
    b.fontSize = 36;
    b.alignment = TextAlignment::MiddleCenter;
}
// Until the login screen and hangar exist: a pilot name, a ship, and the way into battle.
void BuildLobby(Scene& scene, const std::string& title, const std::string& body) {
    BuildScreen(scene, title, body);
    GameObject& canvas = *scene.Find("Canvas");
    GameObject& form =
        ui::MakeRect(scene, "Lobby", canvas, {{0.5f, 0.3f}, {0, 0}, {1400, 260}, {0.5f, 0.5f}});
    // The lobby logic lives on an object outside the canvas. It has no widgets of its own; the
    // fields assigned below tie it to the form.
    LobbyScreen& lobby = scene.CreateObject("LobbyScreen").AddComponent<LobbyScreen>();
    ui::MakeText(scene, "NameLabel", form, {{0, 1}, {0, 0}, {300, 64}, {0, 1}}, "Pilot", 34);
    InputField& name = ui::MakeRect(scene, "Name", form, {{0, 1}, {320, 0}, {560, 64}, {0, 1}})
                           .AddComponent<InputField>();
    name.characterLimit = 40;
    name.placeholder = "pilot name";
    lobby.nameField = name;
    // The entries keep the order of Meshes::kShip, so an entry's position equals its ship type: 0
    // Serenity, 1 X-wing, 2 Yamato. Reordering the texts alone would break that match.
    lobby.typeDropdown =
        ui::MakeDropdown(scene, "ShipType", form, {{0, 1}, {900, 0}, {300, 64}, {0, 1}},
                         {"Serenity", "X-wing", "Yamato"});
    // Here the position is not the value: the entry at index 2 reads "40", and the first reads "1"
    // rather than "0".
    lobby.levelDropdown =
        ui::MakeDropdown(scene, "ShipLevel", form, {{0, 1}, {1220, 0}, {180, 64}, {0, 1}},
                         {"1", "20", "40", "60", "80", "100"});
    Button& enter = ui::MakeButton(scene, "EnterBattle", form,
                                   {{0.5f, 0}, {0, 60}, {520, 90}, {0.5f, 0}}, "Enter battle");
    // The listener keeps a handle instead of a reference and resolves it at each click, so a click
    // does nothing when the handle no longer yields a lobby.
    Handle<LobbyScreen> self(lobby);
    enter.onClick.AddListener([self] {
        if (auto* l = self.Get()) l->EnterBattle();
    });
    Text& message =
        ui::MakeText(scene, "Message", form, {{0.5f, 0}, {0, -10}, {1400, 50}, {0.5f, 0}}, "", 30);
    message.alignment = TextAlignment::MiddleCenter;
    lobby.messageText = message;
}
}  // namespace

// Takes indices 1 and 3, the same ones RegisterContent gives to the hangar and credits scenes.
void RegisterPlaceholderScenes(TemplateRegistry& templates) {
    templates.RegisterScene(1, "Hangar", [](Scene& s) {
        BuildLobby(s, "Hangar", "The hangar is not built yet: pick a ship for the next battle.");
    });
    templates.RegisterScene(3, "Credits", [](Scene& s) {
        BuildScreen(s, "Orvane", "A small multiplayer space-combat game.");
        // Captured as a pointer by value, because the click comes after this builder has returned.
        Scene* scene = &s;  // the button dies with its scene
        ui::MakeButton(s, "Back", *s.Find("Canvas"),
                       {{0.5f, 0.0f}, {0, 120}, {420, 90}, {0.5f, 0.0f}}, "Back")
            .onClick.AddListener([scene] { scene->runtime().LoadScene(0); });
    });
}

}  // namespace orv
