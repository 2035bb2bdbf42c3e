/*
 * Builds the screen that shows the controls and the credits: a camera with a turning ship in front
 * of it, and a canvas with a title, two text panels and a button. The builder runs once from top
 * to bottom and makes parents before the widgets placed in them. Two string tables feed the
 * panels, one row or line per entry. Escape, handled on the camera, and the button on the canvas
 * lead to the same scene index.
 */
#include "content/credits/CreditsScene.hpp"

#include <string>

#include "content/ScreenBehaviours.hpp"
#include "content/assets/ShipLook.hpp"
#include "content/ui/UiFactory.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/render/Camera.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Text.hpp"
#include "game/util/RotateObject.hpp"

namespace orv {

namespace {
// Index handed to the scene loader by both ways out, so it has to stay the login screen's index.
constexpr int kLoginScene = 0;
const Vec4 kPanelColor{0.03f, 0.05f, 0.10f, 0.82f};

// Column 0 is the key and column 1 its effect. The nine rows run from y -110 to -510 and the last
// ends at -558 in a panel 580 high, so a tenth needs a taller panel or a smaller step.
const char* const kControls[][2] = {
    {"W / S", "thrust forward / back"},
    {"A / D", "slide left / right"},
    {"Q / E", "rise / sink"},
    {"R", "boost (spends energy)"},
    {"Mouse", "look and steer"},
    {"F or right button", "fire lasers"},
    {"Z or middle button", "special weapon"},
    {"Return or T", "chat"},
    {"Escape", "settings menu"},
};
// Lines are broken by hand, one text object per entry. The sixth sits at y -430 and ends at -486;
// a seventh still fits in the 580 high panel, while an eighth would end at -610.
const char* const kCredits[] = {
    "Orvane: a small multiplayer space-combat game.",
    "Game code, ships, sounds and music made for Orvane.",
    "Built on SDL2, OpenGL, Bullet Physics, ENet,",
    "Dear ImGui, libcurl, SQLite, cpp-httplib,",
    "libsodium, espeak-ng and LAME.",
    "Thank you for flying.",
};
}  // namespace

void BuildCreditsScene(Scene& scene) {
    GameObject& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    cam.AddComponent<LoadSceneOnEscape>().buildIndex = kLoginScene;
    // Type 1 at level 100, in the same type-then-level order the hangar uses for its stands.
    const ShipLook look = ShipLook::For({1.0f, 100.0f});
    GameObject& ship = scene.CreateObject("CreditsShip");
    ship.transform().SetPosition({0.0f, -5.5f, 18.0f});
    ship.AddComponent<MeshRenderer>(look.mesh, look.hullColor, Material::Lit).scale =
        Vec3(look.scale);
    ship.AddComponent<RotateObject>().rotationSpeed = {0.0f, 15.0f, 0.0f};

    GameObject& canvas = ui::MakeCanvas(scene, "Canvas", nullptr, nullptr, true);
    Text& title = ui::MakeText(scene, "Title", canvas,
                               {{0.5f, 1}, {0, -30}, {1600, 110}, {0.5f, 1}}, "ORVANE", 90);
    title.alignment = TextAlignment::MiddleCenter;

    GameObject& controls = ui::MakePanel(scene, "Controls", canvas,
                                         {{0, 1}, {80, -170}, {1120, 580}, {0, 1}}, kPanelColor)
                               .gameObject();
    ui::MakeText(scene, "ControlsHeading", controls, {{0.5f, 1}, {0, -20}, {1000, 70}, {0.5f, 1}},
                 "Controls", 50)
        .alignment = TextAlignment::MiddleCenter;
    float y = -110.0f;
    for (const auto& row : kControls) {
        ui::MakeText(scene, std::string("Key ") + row[0], controls,
                     {{0, 1}, {50, y}, {420, 48}, {0, 1}}, row[0], 30)
            .color = Vec4(1.0f, 0.85f, 0.35f, 1.0f);
        ui::MakeText(scene, std::string("Does ") + row[0], controls,
                     {{0, 1}, {490, y}, {600, 48}, {0, 1}}, row[1], 30);
        y -= 50.0f;
    }

    GameObject& credits = ui::MakePanel(scene, "Credits", canvas,
                                        {{1, 1}, {-80, -170}, {1120, 580}, {1, 1}}, kPanelColor)
                              .gameObject();
    ui::MakeText(scene, "CreditsHeading", credits, {{0.5f, 1}, {0, -20}, {1000, 70}, {0.5f, 1}},
                 "Credits", 50)
        .alignment = TextAlignment::MiddleCenter;
    // The loop above leaves y at -560, so it is set again for this panel.
    y = -120.0f;
    int i = 0;
    for (const char* line : kCredits) {
        ui::MakeText(scene, "Credit" + std::to_string(i++), credits,
                     {{0, 1}, {50, y}, {1020, 56}, {0, 1}}, line, 32);
        y -= 62.0f;
    }

    Button& back = ui::MakeButton(scene, "Back", canvas,
                                  {{0.5f, 0}, {0, 40}, {520, 100}, {0.5f, 0}}, "Back to log in");
    // The listener outlives this function, so it holds a copied pointer to the runtime and no
    // reference to a local.
    Runtime* runtime = &scene.runtime();
    back.onClick.AddListener([runtime] { runtime->LoadScene(kLoginScene); });
}

}  // namespace orv
