// One desktop frame under Xvfb (Mesa's software renderer), on desktop OpenGL 3.3 and on
// OpenGL ES 3.0: a scene with a ship, a bolt, a labelled marker, a particle burst and a HUD with
// a bar, a coloured log line and a slider is drawn, saved as PNG, read back and checked where
// each thing should be; the two APIs' pictures must match.
#include <gtest/gtest.h>
#include <stb_image.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "GraphicsApiTesting.hpp"
#include "content/Content.hpp"
#include "content/assets/AssetNames.hpp"
#include "engine/Runtime.hpp"
#include "engine/render/Camera.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/render/ParticleEffect.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"
#include "engine/ui/TextLabel3D.hpp"
#include "platform/desktop/DesktopApp.hpp"

namespace orv {
namespace {

// Builds scenes in code, draws them in a real window and judges the result from the saved picture,
// and then feeds SDL events to the same client to check its input. A picture test builds the
// runtime and scene, opens the app, draws a few frames, saves the last one and reads it back. It
// then projects known world points through the renderer's view and counts pixels of an expected
// colour in a small box around them. Counts have generous limits instead of exact values, so small
// shifts in shading do not fail a test. Boxes are in window pixels, so they hold for a 1280×720
// picture.
struct Png {
    int w = 0, h = 0;
    // Frees the pixels the way stb_image wants them freed. It stays null when loading fails, so a
    // test checks it before calling At or Count.
    std::unique_ptr<unsigned char, void (*)(void*)> data{nullptr, stbi_image_free};
    // Rows follow one another from the top, three bytes to a pixel. There is no bounds check, so x
    // and y must lie inside the picture. The cast makes the offset a size_t before it is
    // multiplied.
    const unsigned char* At(int x, int y) const {
        return data.get() + (static_cast<std::size_t>(y) * w + x) * 3;
    }
    /// Pixels in the box around (x, y) for which `pred(r, g, b)` holds.
    template <class Pred>
    int Count(int x0, int y0, int x1, int y1, Pred pred) const {
        int n = 0;
        // Both ends of the box are included, so x - 8 to x + 8 covers 17 columns. The box is
        // clipped to the picture, and one that lies wholly outside counts 0.
        for (int y = std::max(y0, 0); y <= std::min(y1, h - 1); ++y) {
            for (int x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) {
                const unsigned char* p = At(x, y);
                if (pred(p[0], p[1], p[2])) ++n;
            }
        }
        return n;
    }
};

std::string OutputPath(const std::string& file) {
    const char* dir = std::getenv("ORVANE_TEST_OUTPUT");
    return std::string(dir ? dir : "/tmp") + "/" + file;
}

// The anchor also serves as the pivot, so pos is measured between matching points of parent and
// child. With anchor {1, 1} and pos {-60, -60}, the child's top right corner sits 60 units in from
// the parent's top right corner.
RectTransform& Rect(GameObject& o, Vec2 anchor, Vec2 pos, Vec2 size) {
    auto& rt = o.AddComponent<RectTransform>();
    rt.Place(anchor, pos, size, anchor);
    return rt;
}

Png ReadPng(const std::string& path) {
    Png png;
    int channels = 0;
    // The final 3 makes stb_image deliver RGB whatever the file holds, which the three-byte step
    // in At depends on. On failure it returns null and data stays empty.
    png.data.reset(stbi_load(path.c_str(), &png.w, &png.h, &channels, 3));
    return png;
}

// The test scene: every kind of thing the renderer draws, in known places.
void BuildTestScene(Runtime& runtime) {
    Scene& scene = runtime.scene();

    GameObject& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();

    // The ship's model hangs under a body whose drawn pose is interpolated away from its
    // simulated one: the model must follow the drawn pose.
    GameObject& body = scene.CreateObject("Ship");
    // The two poses lie 30 units apart in height, so a renderer that used the simulated one would
    // leave the spot checked at (-5, 0, 18) without a hull.
    body.transform().SetPosition({-5.0f, 30.0f, 18.0f});
    body.transform().SetRenderPose({-5.0f, 0.0f, 18.0f}, Euler(0, 90, 0));
    GameObject& model = scene.CreateObject("Model", &body);
    model.AddComponent<MeshRenderer>(std::string(Meshes::kShip[0]), Vec4(0.85f, 0.85f, 0.9f, 1.0f));

    GameObject& bolt = scene.CreateObject("Bolt");
    bolt.transform().SetPosition({5.0f, 0.0f, 18.0f});
    bolt.transform().SetEulerAngles({0, 90, 0});
    bolt.AddComponent<MeshRenderer>(std::string(Meshes::kBolt), Vec4(1.0f, 0.15f, 0.1f, 1.0f),
                                    Material::Emissive)
        .scale = Vec3(3.0f);

    // A bolt coming straight at the camera: its glow is seen end-on, round and unpointed.
    GameObject& head = scene.CreateObject("HeadOnBolt");
    head.transform().SetPosition({9.0f, -6.0f, 25.0f});
    head.AddComponent<MeshRenderer>(std::string(Meshes::kBolt), Vec4(1.0f, 0.15f, 0.1f, 1.0f),
                                    Material::Emissive)
        .scale = Vec3(3.0f);

    GameObject& marker = scene.CreateObject("Marker");
    marker.transform().SetPosition({0.0f, 5.0f, 25.0f});
    marker.AddComponent<MeshRenderer>(std::string(Meshes::kMarker), Vec4(1.0f, 0.9f, 0.2f, 1.0f),
                                      Material::Emissive);
    GameObject& labelObj = scene.CreateObject("Label", &marker);
    // The marker stands at y = 5, so the label ends up at 6.8, the height at which the test looks
    // for its text.
    labelObj.transform().SetLocalPosition({0.0f, 1.8f, 0.0f});
    auto& label = labelObj.AddComponent<TextLabel3D>();
    label.text = "TARGET";
    label.fontSize = 20.0f;

    GameObject& burst = scene.CreateObject("Burst");
    burst.transform().SetPosition({0.0f, -5.0f, 20.0f});
    auto& fx = burst.AddComponent<ParticleEffect>();
    // At 300 particles a second that live one second each, the burst levels off at about 300
    // alive. The one-second run below is just long enough to get there.
    fx.loop = true;
    fx.emissionRate = 300.0f;
    fx.startLifetime = 1.0f;
    fx.startSpeed = 1.5f;
    fx.startSize = 1.0f;
    fx.startColor = {1.0f, 0.6f, 0.2f, 1.0f};
    fx.Play();
    runtime.RunSeconds(1.0);  // let the burst spread

    GameObject& sign = scene.CreateObject("Sign");
    sign.transform().SetPosition({-9.0f, 6.0f, 25.0f});
    // At this scale the 200 by 100 panel measures 4 by 2 world units.
    sign.transform().SetLocalScale(Vec3(0.02f));
    sign.AddComponent<Canvas>().renderMode = CanvasRenderMode::WorldSpace;
    sign.AddComponent<RectTransform>().sizeDelta = {200.0f, 100.0f};
    sign.AddComponent<Panel>().color = {1.0f, 0.0f, 1.0f, 1.0f};

    GameObject& canvasObj = scene.CreateObject("Canvas");
    canvasObj.AddComponent<Canvas>();
    canvasObj.AddComponent<EventSystem>();
    GameObject& barBack = scene.CreateObject("HealthBar", &canvasObj);
    Rect(barBack, {0, 0}, {60, 60}, {800, 60});
    barBack.AddComponent<Panel>().color = {0.05f, 0.05f, 0.1f, 1.0f};
    GameObject& barFill = scene.CreateObject("Fill", &barBack);
    barFill.AddComponent<RectTransform>().Stretch();
    auto& fill = barFill.AddComponent<Image>();
    fill.color = {0.1f, 0.9f, 0.2f, 1.0f};
    fill.filled = true;
    fill.SetFillAmount(0.5f);
    GameObject& logObj = scene.CreateObject("Log", &canvasObj);
    Rect(logObj, {0, 1}, {60, -60}, {1400, 100});
    auto& log = logObj.AddComponent<Text>();
    log.text = "<color=red>Bo Take 12 damage</color>";
    log.fontSize = 64;
    GameObject& sliderObj = scene.CreateObject("Volume", &canvasObj);
    Rect(sliderObj, {1, 0}, {-60, 60}, {800, 80});
    sliderObj.AddComponent<Slider>().SetValue(0.75f);
    // Settings-style controls on the right, to look at in the saved picture.
    GameObject& toggleObj = scene.CreateObject("Music", &canvasObj);
    Rect(toggleObj, {1, 1}, {-60, -60}, {700, 80});
    auto& toggle = toggleObj.AddComponent<Toggle>();
    toggle.label = "Music";
    toggle.SetIsOn(true);
    GameObject& dropObj = scene.CreateObject("Ship type", &canvasObj);
    Rect(dropObj, {1, 1}, {-60, -170}, {700, 80});
    auto& drop = dropObj.AddComponent<Dropdown>();
    drop.options = {"Serenity", "X-wing", "Yamato"};
    drop.SetValue(1);
    GameObject& nameObj = scene.CreateObject("Name", &canvasObj);
    Rect(nameObj, {1, 1}, {-60, -280}, {700, 80});
    nameObj.AddComponent<InputField>().placeholder = "Player name";
    GameObject& passObj = scene.CreateObject("Password", &canvasObj);
    Rect(passObj, {1, 1}, {-60, -390}, {700, 80});
    auto& pass = passObj.AddComponent<InputField>();
    pass.contentType = InputContentType::Password;
    pass.SetText("secret");
}

// Carries nothing but the API parameter; the tests build their own runtime and window, so no state
// passes from one to the next.
class DesktopRender : public ::testing::TestWithParam<GraphicsApi> {};

TEST_P(DesktopRender, DrawsTheSceneAndHudWhereTheyBelong) {
    RuntimeOptions ro;
    ro.logToStderr = true;
    ro.headless = false;
    Runtime runtime(std::move(ro));
    RegisterContent(runtime);
    BuildTestScene(runtime);

    // Declared after the runtime it is given, so it is destroyed before it.
    DesktopApp app(runtime);
    DesktopOptions options;
    options.vsync = false;
    options.antialiasing = 0;
    options.graphicsApi = GetParam();
    // On false the failure or skip is already recorded, but it was raised inside the helper and
    // does not end this body, so the return is needed.
    if (!OpenWindowOrSkip(app, options)) return;
    // Makes sure the window did not quietly come up on the other API, which would make the run
    // prove nothing about the one it names.
    EXPECT_EQ(app.window().api(), GetParam());
    const std::string path =
        OutputPath("render-test-" + std::string(GraphicsApiName(GetParam())) + ".png");
    for (int i = 0; i < 3; ++i) app.Frame(1.0 / 60.0);
    app.Frame(1.0 / 60.0, &path);
    ASSERT_TRUE(app.screenshotSaved());

    Png png = ReadPng(path);
    ASSERT_TRUE(png.data) << "cannot read " << path;
    // The size is fatal because the projection and the HUD boxes below are written for 1280×720.
    ASSERT_EQ(png.w, 1280);
    ASSERT_EQ(png.h, 720);

    const CameraView& view = app.renderer().view();
    ASSERT_TRUE(view.valid);
    // Turns a world point into the pixel where the last frame should show it. A point that cannot
    // be projected fails the test but still returns a value, so the later checks run too. The
    // conversion to integers drops the fraction.
    auto project = [&](Vec3 p) {
        Vec2 s(0.0f);
        float depth = 0.0f;
        EXPECT_TRUE(view.Project(p, {1280.0f, 720.0f}, s, depth));
        return glm::ivec2(s);
    };

    const glm::ivec2 ship = project({-5.0f, 0.0f, 18.0f});
    // The box holds 17 by 17, or 289 pixels, so a little over half of them must be lit.
    EXPECT_GT(png.Count(ship.x - 8, ship.y - 8, ship.x + 8, ship.y + 8,
                        [](int r, int g, int b) { return r + g + b > 200; }),
              150)
        << "no lit hull at the ship's drawn pose " << ship.x << "," << ship.y;
    const glm::ivec2 bolt2d = project({5.0f, 0.0f, 18.0f});
    EXPECT_GT(png.Count(bolt2d.x - 6, bolt2d.y - 3, bolt2d.x + 6, bolt2d.y + 3,
                        [](int r, int g, int) { return r > 220 && r > g + 40; }),
              20)
        << "no glowing red bolt at " << bolt2d.x << "," << bolt2d.y;
    const glm::ivec2 head = project({9.0f, -6.0f, 25.0f});
    auto reddish = [](int r, int g, int b) { return r > 120 && r > g + 40 && r > b + 40; };
    // The inner box lies within the outer one, so the second check limits the reddish pixels in
    // the ring between them to fewer than 40. With 100 inside, the outer box may count at most
    // 139. A glow drawn as a long streak would spill into the ring and break that limit.
    const int headGlow = png.Count(head.x - 24, head.y - 24, head.x + 24, head.y + 24, reddish);
    EXPECT_GT(headGlow, 60) << "no glow round the head-on bolt at " << head.x << "," << head.y;
    EXPECT_LT(png.Count(head.x - 40, head.y - 40, head.x + 40, head.y + 40, reddish), headGlow + 40)
        << "the head-on bolt's glow is drawn long, as if seen from the side";
    const glm::ivec2 tag = project({0.0f, 6.8f, 25.0f});
    EXPECT_GT(png.Count(tag.x - 70, tag.y - 30, tag.x + 70, tag.y + 30,
                        [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }),
              40)
        << "no label text above the marker at " << tag.x << "," << tag.y;
    const glm::ivec2 fx2d = project({0.0f, -5.0f, 20.0f});
    EXPECT_GT(png.Count(fx2d.x - 40, fx2d.y - 40, fx2d.x + 40, fx2d.y + 40,
                        [](int r, int g, int b) { return r > 150 && r > b + 60 && g > b; }),
              300)
        << "no particles at " << fx2d.x << "," << fx2d.y;

    const glm::ivec2 sign2d = project({-9.0f, 6.0f, 25.0f});
    // 41 by 21 makes 861 pixels, so more than 700 means the panel covers nearly the whole box.
    // Magenta is a colour no other object in the scene is given.
    EXPECT_GT(png.Count(sign2d.x - 20, sign2d.y - 10, sign2d.x + 20, sign2d.y + 10,
                        [](int r, int g, int b) { return r > 230 && b > 230 && g < 40; }),
              700)
        << "no world-space panel at " << sign2d.x << "," << sign2d.y;

    // HUD: reference canvas 2560×1080 over a 1280×720 window (x ×0.5, y ×2/3, y flipped).
    auto green = [](int r, int g, int b) { return g > 180 && r < 100 && b < 120; };
    // The bar spans 60 to 860 by 60 to 120 on the reference canvas, which is x 30 to 430 and y 640
    // to 680 in the window. Filled to one half it ends at x = 230. The two boxes stop 10 pixels
    // short of that line on either side, so a blurred edge does not count.
    EXPECT_GT(png.Count(40, 648, 220, 672, green), 3000) << "the bar's filled half";
    EXPECT_LT(png.Count(240, 648, 420, 672, green), 10) << "the bar's empty half";
    // The text's rectangle is 1400 by 100, placed 60 in from the top left, which gives x 30 to 730
    // and y 40 to about 107 in the window. The colour comes from the markup in the string, so this
    // also shows that the tag is understood.
    EXPECT_GT(png.Count(30, 40, 730, 107,
                        [](int r, int g, int b) { return r > 180 && g < 90 && b < 90; }),
              150)
        << "the red log line";
    auto accent = [](int r, int g, int b) { return b > 200 && g > 150 && r < 120; };
    // The slider spans x 850 to 1250 in the window, so a value of 0.75 falls near x = 1150. The
    // boxes keep clear of that point, where the handle would disturb the count.
    EXPECT_GT(png.Count(880, 648, 1100, 658, accent), 500) << "the slider's filled track";
    EXPECT_LT(png.Count(1170, 648, 1220, 658, accent), 10) << "the slider's empty track";
    // The password field (ref x 1800..2500, y 610..690) shows dots, drawn in white.
    EXPECT_GT(png.Count(905, 267, 1100, 300,
                        [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }),
              20)
        << "the password's dots";
}

// The same scene on both APIs looks the same: shaders and state are shared, so only rounding
// may differ.
TEST(DesktopRenderBothApis, PicturesMatch) {
    // Index 0 holds the OpenGL 3.3 picture and index 1 the OpenGL ES one. The paths outlive the
    // loop, since the files are compared after both windows are gone.
    std::string paths[2];
    for (GraphicsApi api : {GraphicsApi::Gl33, GraphicsApi::Gles3}) {
        RuntimeOptions ro;
        ro.headless = false;
        // Runtime, scene and app are built anew for each API and drawn for the same number of
        // equal frames, so both pictures show the same moment of the particle burst.
        Runtime runtime(std::move(ro));
        RegisterContent(runtime);
        BuildTestScene(runtime);
        DesktopApp app(runtime);
        DesktopOptions options;
        options.vsync = false;
        options.antialiasing = 0;
        options.graphicsApi = api;
        if (!OpenWindowOrSkip(app, options)) return;
        // The comparison gives false or true, which serves as index 0 or 1.
        std::string& path = paths[api == GraphicsApi::Gles3];
        path = OutputPath("render-compare-" + std::string(GraphicsApiName(api)) + ".png");
        for (int i = 0; i < 3; ++i) app.Frame(1.0 / 60.0);
        app.Frame(1.0 / 60.0, &path);
        ASSERT_TRUE(app.screenshotSaved());
    }
    const Png a = ReadPng(paths[0]), b = ReadPng(paths[1]);
    ASSERT_TRUE(a.data && b.data);
    // The loops below use the first picture's size to index both, so unequal sizes must stop the
    // test here.
    ASSERT_EQ(a.w, b.w);
    ASSERT_EQ(a.h, b.h);
    long long differing = 0;
    for (int y = 0; y < a.h; ++y) {
        for (int x = 0; x < a.w; ++x) {
            const unsigned char* p = a.At(x, y);
            const unsigned char* q = b.At(x, y);
            for (int c = 0; c < 3; ++c) {
                // A pixel counts once, as soon as one channel is more than 24 levels of 255 apart;
                // the break keeps a second channel from adding to it. The bytes are promoted to
                // int first, so the difference may be negative.
                if (std::abs(p[c] - q[c]) > 24) {
                    ++differing;
                    break;
                }
            }
        }
    }
    // One pixel in 200 may differ: for 1280×720 that means fewer than 4608 of 921600.
    EXPECT_LT(differing, static_cast<long long>(a.w) * a.h / 200)
        << "pixels that differ clearly between " << paths[0] << " and " << paths[1];
}

// Far bolts draw as flat cores and whatever lies wholly outside the view is left out, without
// losing a bolt's bright core and glow or a hull that reaches into the view from beside it.
TEST_P(DesktopRender, SmallBoltsStayBrightAndOnlyWhatIsOutOfViewIsLeftOut) {
    RuntimeOptions ro;
    ro.headless = false;
    Runtime runtime(std::move(ro));
    RegisterContent(runtime);
    Scene& scene = runtime.scene();
    GameObject& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    // Everything gets the same red tint, hulls included, so the objects differ only in mesh,
    // place, angle and material.
    auto add = [&](std::string_view mesh, Vec3 at, Vec3 euler, Material material) {
        GameObject& o = scene.CreateObject("Thing");
        o.transform().SetPosition(at);
        o.transform().SetEulerAngles(euler);
        o.AddComponent<MeshRenderer>(std::string(mesh), Vec4(1.0f, 0.15f, 0.1f, 1.0f), material);
    };
    const Vec3 sideOn{-4.0f, 2.0f, 40.0f}, endOn{4.0f, 2.0f, 40.0f};
    add(Meshes::kBolt, sideOn, {0, 90, 0}, Material::Emissive);  // about 11 px: a flat core
    // The line of sight to x = 4 at depth 40 runs about 6 degrees off the forward axis, so a yaw
    // of 8 degrees points the bolt almost along it.
    add(Meshes::kBolt, endOn, {0, 8, 0}, Material::Emissive);    // seen end-on: its mesh
    add(Meshes::kShip[0], {-19.0f, -4.0f, 18.0f}, {0, 90, 0}, Material::Lit);     // juts in
    add(Meshes::kShip[0], {0.0f, 0.0f, -20.0f}, {0, 0, 0}, Material::Lit);        // behind
    add(Meshes::kStoneMonster, {200.0f, 0.0f, 20.0f}, {0, 0, 0}, Material::Lit);  // beside
    add(Meshes::kBolt, {0.0f, 40.0f, 10.0f}, {0, 0, 0}, Material::Emissive);      // above

    DesktopApp app(runtime);
    DesktopOptions options;
    options.vsync = false;
    options.antialiasing = 0;
    options.graphicsApi = GetParam();
    if (!OpenWindowOrSkip(app, options)) return;
    const std::string path =
        OutputPath("render-small-" + std::string(GraphicsApiName(GetParam())) + ".png");
    app.Frame(1.0 / 60.0);
    app.Frame(1.0 / 60.0, &path);
    ASSERT_TRUE(app.screenshotSaved());
    // The counts must add up to the six objects added: the two bolts and the hull at the edge are
    // drawn, and the ones behind, beside and above are left out. Two frames have been drawn by
    // now, so these are figures for one frame and not running totals.
    EXPECT_EQ(app.renderer().stats().culled, 3);
    EXPECT_EQ(app.renderer().stats().objects, 3);

    Png png = ReadPng(path);
    ASSERT_TRUE(png.data) << "cannot read " << path;
    const CameraView& view = app.renderer().view();
    auto project = [&](Vec3 p) {
        Vec2 s(0.0f);
        float depth = 0.0f;
        EXPECT_TRUE(view.Project(p, {1280.0f, 720.0f}, s, depth));
        return glm::ivec2(s);
    };
    // The tint's green of 0.15 is only about 38 of 255, so a pixel with green above 150 cannot
    // come from the plain tint; it has to be the brightened core.
    auto whiteHot = [](int r, int g, int b) { return r > 230 && g > 150 && b > 130; };
    auto reddish = [](int r, int g, int b) { return r > 120 && r > g + 40 && r > b + 40; };
    const glm::ivec2 a = project(sideOn);
    EXPECT_GT(png.Count(a.x - 12, a.y - 3, a.x + 12, a.y + 3, whiteHot), 10)
        << "no bright core on the small bolt at " << a.x << "," << a.y;
    EXPECT_GT(png.Count(a.x - 20, a.y - 8, a.x + 20, a.y + 8, reddish), 20)
        << "no glow round the small bolt at " << a.x << "," << a.y;
    const glm::ivec2 b = project(endOn);
    EXPECT_GT(png.Count(b.x - 10, b.y - 10, b.x + 10, b.y + 10, reddish), 10)
        << "no glow round the end-on bolt at " << b.x << "," << b.y;
    // Only the height of this point is used. The columns are fixed at 0 to 30, because the hull's
    // centre lies farther left and just its end shows in the picture.
    const glm::ivec2 edge = project({-18.5f, -4.0f, 18.0f});
    EXPECT_GT(png.Count(0, edge.y - 12, 30, edge.y + 12,
                        [](int r, int g, int bl) { return r + g + bl > 200; }),
              40)
        << "the hull reaching in from the left edge is missing";
}

// Runs both DesktopRender tests on each API, with names ending in "gl33" or "gles3".
INSTANTIATE_TEST_SUITE_P(Apis, DesktopRender, kBothGraphicsApis, ApiName);

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A real click through SDL and ImGui: the active event system's button fires its listener
// (after the frame), a button on a canvas no event system serves does not.
class DesktopUi : public ::testing::TestWithParam<GraphicsApi> {};

TEST_P(DesktopUi, ClicksReachOnlyTheServedCanvas) {
    RuntimeOptions ro;
    ro.headless = false;
    Runtime runtime(std::move(ro));
    Scene& scene = runtime.scene();
    GameObject& menuObj = scene.CreateObject("Menu");
    menuObj.AddComponent<Canvas>();
    menuObj.AddComponent<EventSystem>();
    GameObject& playObj = scene.CreateObject("Play", &menuObj);
    // The anchor doubles as the pivot, so the button spans 540 to 940 across and 440 to 640 up the
    // reference canvas. In the window that is x 270 to 470, and the click at x = 320 falls inside
    // it.
    Rect(playObj, {0.25f, 0.5f}, {0, 0}, {400, 200});
    auto& play = playObj.AddComponent<Button>();
    play.label = "Play";
    GameObject& hudObj = scene.CreateObject("Hud");
    hudObj.AddComponent<Canvas>();
    GameObject& quitObj = scene.CreateObject("Quit", &hudObj);
    Rect(quitObj, {0.75f, 0.5f}, {0, 0}, {400, 200});
    auto& quit = quitObj.AddComponent<Button>();
    quit.label = "Quit";
    int plays = 0, quits = 0;
    play.onClick.AddListener([&] { ++plays; });
    quit.onClick.AddListener([&] { ++quits; });

    DesktopApp app(runtime);
    DesktopOptions options;
    options.vsync = false;
    options.antialiasing = 0;
    options.graphicsApi = GetParam();
    if (!OpenWindowOrSkip(app, options)) return;
    // The wait in click needs this window to hold the keyboard focus, so it is brought to the
    // front first.
    SDL_RaiseWindow(app.window().window());
    auto click = [&](int x, int y) {
        SDL_WarpMouseInWindow(app.window().window(), x, y);
        // A loaded X server delivers the warp late: wait until the pointer has arrived.
        const Vec2 target(x * 2560.0f / 1280.0f, (720 - y) * 1080.0f / 720.0f);
        // The window must also hold the mouse and the keyboard focus: until X says so, the UI
        // ignores the pointer.
        auto arrived = [&] {
            // The input model reports the pointer in reference canvas units with y upwards, so
            // window point (320, 360) is awaited as (640, 540). The tolerance of 2 units allows
            // for rounding.
            return Distance(Vec3(runtime.input().mousePosition(), 0), Vec3(target, 0)) <= 2.0f &&
                   SDL_GetMouseFocus() == app.window().window() &&
                   SDL_GetKeyboardFocus() == app.window().window();
        };
        // Draws at least 3 frames, so the UI has seen the pointer at rest, and at most 300, so a
        // focus that never comes cannot hang the test. After 300 the click is sent anyway and the
        // counts below decide.
        for (int i = 0; i < 3 || (i < 300 && !arrived()); ++i) app.Frame(1.0 / 60.0);
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = SDL_PRESSED;
        e.button.x = x;
        e.button.y = y;
        e.button.windowID = SDL_GetWindowID(app.window().window());
        SDL_PushEvent(&e);
        // Press and release go into separate frames, so the button sees itself held before it is
        // let go.
        app.Frame(1.0 / 60.0);
        e.type = SDL_MOUSEBUTTONUP;
        e.button.state = SDL_RELEASED;
        SDL_PushEvent(&e);
        // The listener runs after the frame that saw the release, so further frames are needed
        // before the counts are read.
        for (int i = 0; i < 3; ++i) app.Frame(1.0 / 60.0);
    };
    click(320, 360);  // the Play button's centre
    click(960, 360);  // the Quit button's centre
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(quits, 0);
    // The same click also reached the game's input model.
    EXPECT_FLOAT_EQ(runtime.input().mousePosition().x, 1920.0f);
}

INSTANTIATE_TEST_SUITE_P(Apis, DesktopUi, kBothGraphicsApis, ApiName);

// Real SDL key and mouse events at several frame rates: a fixed step sees every tapped Escape
// (down and up in one frame) once, and the mouse motion summed, whatever the frame rate.
TEST(DesktopInput, FixedStepsSeeEveryTapAndAllMotionAtAnyFrameRate) {
    // Reads input from FixedUpdate as game code would. GetKeyDown adds 1 for each step that
    // reports the key as pressed, so a tap seen by two steps would show up as a count that is too
    // high.
    struct Probe : Component {
        int escapes = 0;
        float turned = 0.0f;
        void FixedUpdate(float) override {
            escapes += runtime().input().GetKeyDown(Key::Escape);
            turned += runtime().input().GetAxis("Mouse X");
        }
    };
    for (double fps : {30.0, 60.0, 144.0, 240.0}) {
        SCOPED_TRACE(std::to_string(fps) + " fps");
        RuntimeOptions ro;
        ro.headless = false;
        Runtime runtime(std::move(ro));
        auto& probe = runtime.scene().CreateObject("probe").AddComponent<Probe>();
        DesktopApp app(runtime);
        DesktopOptions options;
        options.vsync = false;
        options.antialiasing = 0;
        ASSERT_TRUE(app.Open(options));
        const Uint32 window = SDL_GetWindowID(app.window().window());
        for (int frame = 0; frame < static_cast<int>(fps); ++frame) {  // one second
            // The interval is 5, 10, 24 and 40 frames at the four rates, which divides each second
            // evenly into six taps. A rate that is not a multiple of 6 would give a different
            // number.
            if (frame % static_cast<int>(fps / 6) == 0) {              // six taps a second
                SDL_Event key{};
                key.type = SDL_KEYDOWN;
                key.key.windowID = window;
                key.key.keysym.scancode = SDL_SCANCODE_ESCAPE;
                SDL_PushEvent(&key);
                // Both events are queued before the frame is drawn, so the key is already up again
                // when the frame ends. Input that looked only at the current key state would miss
                // the tap.
                key.type = SDL_KEYUP;
                SDL_PushEvent(&key);
            }
            SDL_Event motion{};
            motion.type = SDL_MOUSEMOTION;
            motion.motion.windowID = window;
            // Integer division gives 8, 4, 1 and 1 pixels per frame at the four rates. The
            // fallback to 1 matters for rates above 240, where the division would give 0 and
            // nothing would move.
            motion.motion.xrel = 240 / static_cast<int>(fps) > 0 ? 240 / static_cast<int>(fps) : 1;
            SDL_PushEvent(&motion);
            app.Frame(1.0 / fps);
        }
        // Adds at least 0.05 seconds without new events: 3 frames at 30 fps and 14 at 240. Motion
        // still waiting for a fixed step is thus collected before the check.
        for (int frame = 0; frame < static_cast<int>(0.05 * fps) + 2; ++frame)
            app.Frame(1.0 / fps);  // a step after the last motion
        // Repeats the sum of the motion sent, at 0.1 per pixel: 30 × 8 pixels make 24, as do 60 ×
        // 4 and 240 × 1, while 144 × 1 makes 14.4. The tolerance of 0.2 below is worth two pixels.
        const float pushed = static_cast<float>(static_cast<int>(fps)) *
                             static_cast<float>(std::max(240 / static_cast<int>(fps), 1)) * 0.1f;
        EXPECT_EQ(probe.escapes, 6);
        EXPECT_NEAR(probe.turned, pushed, 0.2f);  // MouseSensitivity 0.1 per pixel
    }
}

}  // namespace
}  // namespace orv
