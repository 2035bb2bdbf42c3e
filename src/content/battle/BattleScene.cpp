/*
 * Lays out the battle space and the objects that run a session in it. Scenery and spawn areas come
 * first, then the sound manager, the player spawner, and a canvas whose texts are handed to the
 * components that use them. No ship is built for the pilot here: the spawner only receives
 * template names. The canvas has to exist before its texts, being their parent, and a text before
 * the component that is given it. Two test objects are added last, if a setting asks for them.
 */
#include "content/battle/BattleScene.hpp"

#include <string>

#include "content/assets/AssetNames.hpp"
#include "content/battle/MonsterTemplates.hpp"
#include "content/battle/TemplateNames.hpp"
#include "content/ui/UiFactory.hpp"
#include "core/Random.hpp"
#include "core/ShipVariant.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/render/Animator.hpp"
#include "engine/render/Camera.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Text.hpp"
#include "game/audio/SoundManager.hpp"
#include "game/chat/ReconnectNotice.hpp"
#include "game/chat/ServerNotices.hpp"
#include "game/hud/ConnectionIndicator.hpp"
#include "game/ship/PlayerSpawner.hpp"
#include "game/util/Animation_Test.hpp"
#include "game/util/CustomDebug.hpp"
#include "game/util/DebugManager.hpp"
#include "game/util/RotateObject.hpp"
#include "game/util/SetCanvasCamera.hpp"
#include "game/util/Spaceship.hpp"
#include "net/NetworkObject.hpp"
#include "net/NetworkTransform.hpp"
#include "net/SessionLauncher.hpp"
#include "physics/Rigidbody.hpp"
#include "physics/SphereCollider.hpp"

namespace orv {

namespace {

// Points the spawner at its templates by name. A ship's name is its type's prefix followed by its
// level as a whole number, so type 1 at level 20 becomes "Xwing20"; a change to this pattern must
// be matched where those templates are registered.
void SetShipTemplates(PlayerSpawner& spawner) {
    spawner.PlayerTemplate = std::string(Templates::kPlayerShip);
    // Rows follow the ship type and must keep the order of `prefixes`; columns follow
    // `kShipLevels`. There are six columns, so a seventh level needs a new field in every row, or
    // the loop below writes past the table.
    TemplateRef* rows[3][6] = {
        {&spawner.Serenity1, &spawner.Serenity20, &spawner.Serenity40, &spawner.Serenity60,
         &spawner.Serenity80, &spawner.Serenity100},
        {&spawner.Xwing1, &spawner.Xwing20, &spawner.Xwing40, &spawner.Xwing60, &spawner.Xwing80,
         &spawner.Xwing100},
        {&spawner.Yamato1, &spawner.Yamato20, &spawner.Yamato40, &spawner.Yamato60,
         &spawner.Yamato80, &spawner.Yamato100},
    };
    const char* prefixes[3] = {"Serenity", "Xwing", "Yamato"};
    for (int t = 0; t < 3; ++t) {
        // The cast to int matters for the name: std::to_string of a float would give "20.000000"
        // instead of "20".
        for (std::size_t l = 0; l < kShipLevels.size(); ++l) {
            *rows[t][l] =
                std::string(prefixes[t]) + std::to_string(static_cast<int>(kShipLevels[l]));
        }
    }
}

// Asteroids to fly between (solid), and distant planets (scenery only). A fixed seed keeps
// the battle space the same on every peer.
void BuildScenery(Scene& scene) {
    // Position, size, turn and shade all draw from this one generator, so adding or removing a
    // draw changes the rocks that come after it.
    Random layout(0xA57E401D);
    for (int i = 0; i < 70; ++i) {
        GameObject& rock = scene.CreateObject("Asteroid" + std::to_string(i));
        const Vec3 at(layout.Range(-400.0f, 400.0f), layout.Range(-300.0f, 300.0f),
                      layout.Range(-400.0f, 400.0f));
        const float radius = layout.Range(3.0f, 16.0f);
        rock.transform().SetPosition(at);
        rock.transform().SetRotation(
            Euler(layout.Range(0.0f, 360.0f), layout.Range(0.0f, 360.0f), 0.0f));
        // One draw sets the brightness, and green and blue are scaled down from it for a warm
        // grey: 0.5 gives (0.5, 0.46, 0.425).
        const float shade = layout.Range(0.35f, 0.6f);
        MeshRenderer& mesh = rock.AddComponent<MeshRenderer>(
            std::string(Meshes::kAsteroid), Vec4(shade, shade * 0.92f, shade * 0.85f, 1.0f));
        mesh.scale = Vec3(radius);
        // The collider gets nine tenths of the mesh's scale, so a rock of scale 10 has a collision
        // radius of 9.
        rock.AddComponent<SphereCollider>().radius = radius * 0.9f;
        // Chosen by index and not by a draw, so this share can change without moving a rock: 0, 5,
        // 10 and on to 65, 14 of the 70.
        if (i % 5 == 0) rock.AddComponent<RotateObject>();  // a few tumble
    }
    struct Planet {
        Vec3 at;
        float size;
        Vec4 color;
    };
    // Each stands about 2000 units from the origin, while a rock's centre is at most about 640
    // away. They get no collider, so nothing can hit them.
    const Planet planets[] = {{{900, 250, 1800}, 420, {0.35f, 0.5f, 0.9f, 1.0f}},
                              {{-1500, -400, 1200}, 260, {0.85f, 0.45f, 0.3f, 1.0f}},
                              {{300, 900, -1900}, 180, {0.6f, 0.8f, 0.55f, 1.0f}}};
    for (std::size_t i = 0; i < std::size(planets); ++i) {
        GameObject& planet = scene.CreateObject("Planet" + std::to_string(i));
        planet.transform().SetPosition(planets[i].at);
        planet.AddComponent<MeshRenderer>("Sphere", planets[i].color).scale = Vec3(planets[i].size);
    }
}

// Development aids, off unless the setting BattleTestObjects is on: a force-driven test ship
// (Space thrusts it) and a monster model that plays its clips on request.
void BuildTestObjects(Scene& scene) {
    // Carries the networked components as well as a rigid body, unlike the animation model below,
    // which is a local object with no collider.
    GameObject& ship = scene.CreateObject("TestShip");
    ship.transform().SetPosition({0, 20, 60});
    ship.AddComponent<NetworkObject>();
    ship.AddComponent<NetworkTransform>();
    ship.AddComponent<Rigidbody>();
    ship.AddComponent<SphereCollider>().radius = 2.0f;
    ship.AddComponent<MeshRenderer>(std::string(Meshes::kStoneMonster),
                                    Vec4(0.6f, 0.8f, 1.0f, 1.0f));
    ship.AddComponent<Spaceship>();

    GameObject& model = scene.CreateObject("AnimationTest");
    model.transform().SetPosition({12, 20, 60});
    model
        .AddComponent<MeshRenderer>(std::string(Meshes::kStoneMonster),
                                    Vec4(0.9f, 0.6f, 0.4f, 1.0f))
        .scale = Vec3(2.0f);
    model.AddComponent<Animator>();
    model.AddComponent<Animation_Test>();
}

}  // namespace

void BuildBattleScene(Scene& scene) {
    // Shows the battle space until the pilot's own camera takes over.
    GameObject& overview = scene.CreateObject("Overview Camera");
    overview.transform().SetPosition({0, 120, -520});
    // LookAt works from where the object stands, so the position has to be set first.
    overview.transform().LookAt({0, 0, 0});
    Camera& cam = overview.AddComponent<Camera>();
    // The negative depth ranks this camera below one of depth 0. Nothing here removes it when the
    // pilot's camera arrives.
    cam.depth = -1;

    BuildScenery(scene);
    BuildSpawnAreas(scene);

    // Full master volume on a first run, before the pilot's menu loads it.
    scene.CreateObject("SoundManager").AddComponent<SoundManager>();

    GameObject& spawnerObj = scene.CreateObject("PlayerSpawner");
    PlayerSpawner& spawner = spawnerObj.AddComponent<PlayerSpawner>();
    // Covers the player template and the ships of all types and levels; the chat manager's
    // template is set separately below.
    SetShipTemplates(spawner);
    spawner.chatManagerTemplate = std::string(Templates::kChatManager);

    // Its event system on a child: the pilot's event-system guard turns that off, not the canvas.
    GameObject& canvas = ui::MakeCanvas(scene, "SessionCanvas", nullptr, nullptr, true);
    Text& status = ui::MakeText(scene, "SessionStatus", canvas,
                                {{0.5f, 0.0f}, {0, 40}, {1600, 60}, {0.5f, 0.0f}}, "", 34);
    status.alignment = TextAlignment::MiddleCenter;
    status.color = Vec4(0.7f, 0.9f, 1.0f, 0.9f);
    GameObject& sessionObj = scene.CreateObject("Session");
    sessionObj.AddComponent<SessionLauncher>().statusText = status;
    sessionObj.AddComponent<ServerNotices>();
    sessionObj.AddComponent<ReconnectNotice>();
    // The link's health, top centre (clear of the ship's bars and read-outs), always; the
    // netgraph below it on F3.
    Text& link = ui::MakeText(scene, "LinkIndicator", canvas,
                              {{0.5f, 1.0f}, {0, -14}, {640, 44}, {0.5f, 1.0f}}, "", 28);
    link.alignment = TextAlignment::UpperCenter;
    // Starts 62 below the top edge, just clear of the link text, which begins at 14 and is 44 high
    // and so ends at 58. Moving or enlarging one means moving the other.
    Text& graph = ui::MakeText(scene, "Netgraph", canvas,
                               {{0.5f, 1.0f}, {-250, -62}, {600, 170}, {0.0f, 1.0f}}, "", 26);
    graph.alignment = TextAlignment::UpperLeft;
    graph.color = Vec4(0.8f, 0.9f, 1.0f, 0.9f);
    // Sits on the session object with the launcher and notices, but is added only now because it
    // needs both texts.
    ConnectionIndicator& indicator = sessionObj.AddComponent<ConnectionIndicator>();
    indicator.indicatorText = link;
    indicator.netgraphText = graph;
    // Relies on MakeCanvas having put a Canvas component on this same object.
    canvas.AddComponent<SetCanvasCamera>().radarCanvas = canvas.GetComponent<Canvas>();

    // The on-screen log for reading console lines on a device: empty until something logs.
    Text& debugText = ui::MakeText(scene, "DebugLog", canvas,
                                   {{1.0f, 0.0f}, {-40, 560}, {900, 300}, {1.0f, 0.0f}}, "", 22);
    debugText.alignment = TextAlignment::LowerLeft;
    debugText.color = Vec4(0.8f, 0.85f, 0.9f, 0.8f);
    GameObject& debugObj = scene.CreateObject("DebugManager");
    // Both debug components are given the same text, so a change to how one uses it affects what
    // the other shows.
    debugObj.AddComponent<DebugManager>().logsText = debugText;
    debugObj.AddComponent<CustomDebug>().logs = debugText;

    // Without the setting the default is false, and neither test object is created.
    if (scene.runtime().settings().GetBool("BattleTestObjects", false)) BuildTestObjects(scene);
}

}  // namespace orv
