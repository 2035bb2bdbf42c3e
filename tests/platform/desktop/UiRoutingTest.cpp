// Which canvases the event systems serve.
#include <gtest/gtest.h>

#include "engine/Runtime.hpp"
#include "engine/ui/Canvas.hpp"
#include "platform/desktop/UiDrawer.hpp"

namespace orv {
namespace {

RuntimeOptions Quiet() {
    RuntimeOptions o;
    o.logToStderr = false;
    return o;
}

// Routing depends on where the event system sits in the object tree. This one is a child of the
// menu, so it serves the menu's canvas and leaves the separate Hud without input.
TEST(UiRouting, OnlyTheActiveEventSystemsCanvasesReceiveInput) {
    Runtime runtime(Quiet());
    Scene& scene = runtime.scene();
    GameObject& menuObj = scene.CreateObject("Menu");
    Canvas& menu = menuObj.AddComponent<Canvas>();
    GameObject& esObj = scene.CreateObject("EventSystem", &menuObj);
    EventSystem& es = esObj.AddComponent<EventSystem>();
    Canvas& hud = scene.CreateObject("Hud").AddComponent<Canvas>();

    EXPECT_TRUE(UiDrawer::CanvasReceivesInput(scene, menu));
    EXPECT_FALSE(UiDrawer::CanvasReceivesInput(scene, hud));

    es.SetEnabled(false);  // no active system: nothing receives input
    EXPECT_FALSE(UiDrawer::CanvasReceivesInput(scene, menu));
    es.SetEnabled(true);
    // Switching off the parent takes the event system below it out of action too. The Hud does not
    // inherit the input; it still has no active system to serve it.
    menuObj.SetActive(false);
    EXPECT_FALSE(UiDrawer::CanvasReceivesInput(scene, hud));

    // A system outside every canvas serves them all.
    scene.CreateObject("Global EventSystem").AddComponent<EventSystem>();
    EXPECT_TRUE(UiDrawer::CanvasReceivesInput(scene, hud));
}

}  // namespace
}  // namespace orv
