// The desktop client through the app's lifecycle, under Xvfb: a safe area keeps the interface
// off the masked edge, a graphics context thrown away behind the client's back (as a phone
// may do while the app is in the background) is rebuilt and the next frame draws everything
// again, and frames in the background keep the game running without drawing.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "content/Content.hpp"
#include "content/assets/AssetNames.hpp"
#include "engine/Runtime.hpp"
#include "engine/render/Camera.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "platform/desktop/DesktopApp.hpp"

namespace orv {
namespace {

struct Picture {
    int w = 0, h = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> data{nullptr, stbi_image_free};
    template <class Pred>
    int Count(int x0, int y0, int x1, int y1, Pred pred) const {
        int n = 0;
        for (int y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y)
            for (int x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) {
                const unsigned char* p = data.get() + (static_cast<std::size_t>(y) * w + x) * 3;
                if (pred(p[0], p[1], p[2])) ++n;
            }
        return n;
    }
};

Picture Shoot(DesktopApp& app, const std::string& file) {
    const char* dir = std::getenv("ORVANE_TEST_OUTPUT");
    const std::string path = std::string(dir ? dir : "/tmp") + "/" + file;
    app.Frame(1.0 / 60.0, &path);
    Picture p;
    int channels = 0;
    if (app.screenshotSaved()) p.data.reset(stbi_load(path.c_str(), &p.w, &p.h, &channels, 3));
    return p;
}

bool Green(int r, int g, int b) {
    return g > 180 && r < 80 && b < 80;
}
bool Lit(int r, int g, int b) {
    return r + g + b > 200;
}

TEST(DesktopLifecycle, SafeAreaLostContextAndBackground) {
    RuntimeOptions ro;
    ro.headless = false;
    ro.settings.Set("SafeArea", "200,0,0,0");
    Runtime runtime(std::move(ro));
    RegisterContent(runtime);
    Scene& scene = runtime.scene();
    GameObject& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    GameObject& ship = scene.CreateObject("Ship");
    ship.transform().SetPosition({0.0f, 0.0f, 12.0f});
    ship.AddComponent<MeshRenderer>(std::string(Meshes::kShip[0]), Vec4(0.9f, 0.9f, 0.95f, 1.0f));
    // A green block at the canvas's left edge: with the safe area it starts 200 pixels in.
    GameObject& canvas = scene.CreateObject("Canvas");
    canvas.AddComponent<Canvas>();
    GameObject& block = scene.CreateObject("Block", &canvas);
    block.AddComponent<RectTransform>().Place({0, 0.5f}, {0, 0}, {300, 200}, {0, 0.5f});
    block.AddComponent<Panel>().color = {0.0f, 1.0f, 0.0f, 1.0f};

    DesktopApp app(runtime);
    DesktopOptions options;
    options.vsync = false;
    options.antialiasing = 0;
    ASSERT_TRUE(app.Open(options));
    for (int i = 0; i < 2; ++i) app.Frame(1.0 / 60.0);
    const Picture before = Shoot(app, "lifecycle-before.png");
    ASSERT_EQ(before.w, 1280);
    // Nothing but the mask left of x = 200; the block from there on.
    EXPECT_EQ(before.Count(0, 0, 195, 719, Lit), 0);
    EXPECT_GT(before.Count(205, 330, 340, 390, Green), 5000);
    EXPECT_GT(before.Count(600, 320, 680, 400, Lit), 500) << "no ship in the middle";

    // The context goes; the platform says so; the next frame rebuilds and draws it all again.
    ASSERT_TRUE(app.window().ReplaceContext(runtime.log()));
    runtime.lifecycle().EnterBackground();
    const double t0 = runtime.time().time;
    for (int i = 0; i < 30; ++i) app.Frame(1.0 / 30.0);
    EXPECT_NEAR(runtime.time().time - t0, 1.0, 0.01) << "the game stops in the background";
    EXPECT_TRUE(runtime.audio().paused());
    runtime.lifecycle().GraphicsContextLost();
    runtime.lifecycle().EnterForeground();
    const Picture after = Shoot(app, "lifecycle-after.png");
    ASSERT_EQ(after.w, 1280);
    EXPECT_EQ(after.Count(0, 0, 195, 719, Lit), 0);
    EXPECT_GT(after.Count(205, 330, 340, 390, Green), 5000);
    EXPECT_GT(after.Count(600, 320, 680, 400, Lit), 500)
        << "the ship is not drawn after the rebuild";
    EXPECT_FALSE(runtime.audio().paused());
}

}  // namespace
}  // namespace orv
