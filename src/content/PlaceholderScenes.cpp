#include "content/PlaceholderScenes.hpp"

#include <string>

#include "engine/Scene.hpp"
#include "engine/TemplateRegistry.hpp"
#include "engine/render/Camera.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"

namespace orv {

namespace {
void BuildScreen(Scene& scene, const std::string& title, const std::string& body) {
    GameObject& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();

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
}  // namespace

void RegisterPlaceholderScenes(TemplateRegistry& templates) {
    templates.RegisterScene(0, "Login", [](Scene& s) {
        BuildScreen(s, "Orvane", "The login screen is not built yet.");
    });
    templates.RegisterScene(1, "Hangar", [](Scene& s) {
        BuildScreen(s, "Hangar", "The hangar is not built yet.");
    });
    templates.RegisterScene(2, "Battle", [](Scene& s) {
        BuildScreen(s, "Battle", "The battle is not built yet.");
    });
    templates.RegisterScene(3, "Credits", [](Scene& s) {
        BuildScreen(s, "Orvane", "A small multiplayer space-combat game.");
    });
}

}  // namespace orv
