// Frame time at 1280×720 for a crowded battle view: 16 ships, 300 monsters and 1,000 bolts, all
// in front of the camera, plus a HUD. Reports the median and 95th percentile of whole frames
// (input, runtime tick, 3D, UI, present) on each graphics API, with the window the game ships
// with (its default settings, antialiasing included; only vsync off, so the frame's cost shows)
// and beside it with antialiasing off: `--graphics-api gl33|gles3` picks one API, both run
// otherwise; `--antialiasing N` adds a run at N samples; `--frames N` times N frames (200 by
// default). Run under Xvfb for the software renderer figure; ORVANE_BENCH_SCREENSHOT=FILE.png
// saves the view after the run (FILE-gl33-shipped.png, FILE-gles3-aa0.png, ...).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "content/Content.hpp"
#include "content/assets/AssetNames.hpp"
#include "content/assets/ShipLook.hpp"
#include "engine/Runtime.hpp"
#include "engine/render/Camera.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"
#include "platform/desktop/DesktopApp.hpp"
#include "platform/desktop/DesktopOptions.hpp"

namespace orv {
namespace {

// Fills the scene with the same mix for every run: camera, ships, monsters, bolts and a HUD.
// Positions and most angles are drawn from the runtime's random numbers.
void BuildBattleView(Scene& scene, Random& random) {
    GameObject& cam = scene.CreateObject("Main Camera");
    cam.SetTag("MainCamera");
    cam.AddComponent<Camera>();
    // The sideways range grows with depth, so near and far objects spread over the same part of
    // the picture. At z = 100 the height is within 45 units and the width within 72; the factor
    // 1.6 stays below the window's 16:9.
    auto inView = [&](float zMin, float zMax) {
        const float z = random.Range(zMin, zMax);
        const float spread = z * 0.45f;
        return Vec3(random.Range(-spread * 1.6f, spread * 1.6f), random.Range(-spread, spread), z);
    };
    for (int i = 0; i < 16; ++i) {
        // The level index i % 6 also fixes the type i % 3, so there are six looks, repeated every
        // six ships: type 0 takes level entries 0 and 3, type 1 takes 1 and 4, type 2 takes 2 and
        // 5.
        const ShipLook look = ShipLook::For(
            {static_cast<float>(i % 3), kShipLevels[static_cast<std::size_t>(i % 6)]});
        GameObject& ship = scene.CreateObject("Ship");
        ship.transform().SetPosition(inView(20.0f, 60.0f));
        ship.transform().SetEulerAngles(
            {random.Range(-30.0f, 30.0f), random.Range(0.0f, 360.0f), 0.0f});
        ship.AddComponent<MeshRenderer>(look.mesh, look.hullColor).scale = Vec3(look.scale);
    }
    for (int i = 0; i < 300; ++i) {
        GameObject& monster = scene.CreateObject("Monster");
        monster.transform().SetPosition(inView(30.0f, 150.0f));
        monster.transform().SetEulerAngles({0.0f, random.Range(0.0f, 360.0f), 0.0f});
        // Alternates the two meshes, 150 monsters each.
        const bool stone = i % 2 == 0;
        monster.AddComponent<MeshRenderer>(
            std::string(stone ? Meshes::kStoneMonster : Meshes::kSpaceshipMonster),
            stone ? Vec4(0.8f, 0.75f, 0.7f, 1) : Vec4(0.5f, 0.55f, 0.6f, 1));
    }
    for (int i = 0; i < 1000; ++i) {
        GameObject& bolt = scene.CreateObject("Bolt");
        bolt.transform().SetPosition(inView(15.0f, 100.0f));
        bolt.transform().SetEulerAngles(
            {random.Range(-20.0f, 20.0f), random.Range(0.0f, 360.0f), 0.0f});
        bolt.AddComponent<MeshRenderer>(std::string(Meshes::kBolt), Vec4(1.0f, 0.3f, 0.2f, 1.0f),
                                        Material::Emissive);
    }
    GameObject& canvas = scene.CreateObject("HUD");
    canvas.AddComponent<Canvas>();
    GameObject& bar = scene.CreateObject("Health", &canvas);
    bar.AddComponent<RectTransform>().Place({0, 0}, {60, 60}, {800, 50}, {0, 0});
    auto& img = bar.AddComponent<Image>();
    img.color = {0.1f, 0.9f, 0.2f, 1.0f};
    // A fill of 0.7 has the bar drawn partly filled.
    img.filled = true;
    img.SetFillAmount(0.7f);
    for (int i = 0; i < 8; ++i) {
        GameObject& line = scene.CreateObject("Log", &canvas);
        // The lines sit 50 units apart, from -60 for the first to -410 for the eighth.
        line.AddComponent<RectTransform>().Place(
            {0, 1}, {60, -60.0f - 50.0f * static_cast<float>(i)}, {1600, 50}, {0, 1});
        // The colour tag makes each line change colour midway, as a battle log does, so markup is
        // part of the text cost.
        line.AddComponent<Text>().text =
            "Pilot " + std::to_string(i) + " <color=red>Take 12</color> damage";
    }
}

/// A window setting to measure: the shipped one, or the shipped one at another sample count.
struct Variant {
    // Becomes the last part of the benchmark's name and of the screenshot's file name.
    std::string name;
    // None and 0 are different requests: none leaves the settings' value alone, 0 turns
    // antialiasing off.
    std::optional<int> antialiasing;  ///< none: the shipped default
};

// Each run has its own runtime, scene and window, so nothing carries over from one API or sample
// count to the next through them.
void BM_BattleFrame(benchmark::State& state, GraphicsApi api, const Variant& variant) {
    RuntimeOptions ro;
    ro.headless = false;
    ro.logToStderr = false;
    Runtime runtime(std::move(ro));
    RegisterContent(runtime);
    BuildBattleView(runtime.scene(), runtime.random());
    DesktopApp app(runtime);
    // Starts from the settings and then overrides single fields, so whatever is not named here
    // stays as the game would have it.
    DesktopOptions options = DesktopOptions::FromSettings(runtime.settings());
    options.vsync = false;
    if (variant.antialiasing) options.antialiasing = *variant.antialiasing;
    options.graphicsApi = api;
    // Reports the run as failed and returns before the timed loop, which leaves the other
    // registered runs to go ahead.
    if (!app.Open(options)) {
        state.SkipWithError("no window or no such context (run under xvfb-run)");
        return;
    }
    for (int i = 0; i < 10; ++i) app.Frame(1.0 / 60.0);  // shaders compiled, buffers sized

    // Google Benchmark's own time is an average over the loop, so each frame is also timed here to
    // get a median and a percentile. The clock is read before push_back runs, which keeps growth
    // of the vector out of that frame's figure.
    std::vector<double> ms;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        app.Frame(1.0 / 60.0);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    if (const char* shot = std::getenv("ORVANE_BENCH_SCREENSHOT")) {
        std::string path = shot;
        const std::size_t dot = path.rfind('.');
        std::string suffix = "-";
        suffix += GraphicsApiName(api);  // appended: "-" + string trips GCC 12's -Wrestrict
        suffix += "-";
        suffix += variant.name;
        // The suffix goes before the extension, so view.png becomes view-gl33-shipped.png; a path
        // without a dot gets it at the end. Each run thus writes its own file.
        path.insert(dot == std::string::npos ? path.size() : dot, suffix);
        // One extra frame, drawn after the timed loop, so saving the picture is not among the
        // measured times.
        app.Frame(1.0 / 60.0, &path);
    }
    std::sort(ms.begin(), ms.end());
    // The indexing below needs at least one frame.
    if (ms.empty()) return;
    // With 200 sorted frames the median is entry 100, the upper of the two middle ones, and the
    // 95th percentile is entry 190.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    // The renderer's figures are read after the last frame drawn, not averaged over the run.
    state.counters["objects"] = app.renderer().stats().objects;
    state.counters["vertices"] = static_cast<double>(app.renderer().stats().vertices);
    state.counters["draw_calls"] = app.renderer().stats().drawCalls;
    // Read back from the window rather than from the options, so the output shows the sample count
    // the window reports.
    state.counters["antialiasing"] = app.window().antialiasing();
}
}  // namespace
}  // namespace orv

int main(int argc, char** argv) {
    // Our own flags first, Google Benchmark's after.
    std::vector<orv::GraphicsApi> apis = {orv::GraphicsApi::Gl33, orv::GraphicsApi::Gles3};
    long frames = 200;
    std::vector<orv::Variant> variants = {{"shipped", std::nullopt}, {"aa0", 0}};
    std::vector<char*> rest;
    // Starts at 0 on purpose: the program name must be the first entry of rest, where Google
    // Benchmark expects it.
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--frames") == 0) {
            char* end = nullptr;
            // Without a value, frames becomes 0 and end stays null, so the check below refuses it.
            // Text after the digits, as in 20x, leaves end short of the terminator and is refused
            // too.
            frames = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : 0;
            if (frames <= 0 || frames > 1000000 || !end || *end != '\0') {
                std::cerr << "--frames needs a count from 1 to 1000000\n";
                return 2;
            }
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--antialiasing") == 0) {
            char* end = nullptr;
            // A missing value becomes -1 here, since 0 is a valid sample count.
            const long n = i + 1 < argc ? std::strtol(argv[i + 1], &end, 10) : -1;
            if (n < 0 || n > 16 || !end || *end != '\0') {
                std::cerr << "--antialiasing needs a sample count from 0 to 16\n";
                return 2;
            }
            // Added to the two standard variants, not in place of them: --antialiasing 8 gives a
            // third run named aa8 on each API.
            variants.push_back({"aa" + std::to_string(n), static_cast<int>(n)});
            ++i;
            continue;
        }
        const bool flag = std::strcmp(argv[i], "--graphics-api") == 0;
        if (!flag) {
            rest.push_back(argv[i]);
            continue;
        }
        const auto api = i + 1 < argc ? orv::ParseGraphicsApi(argv[i + 1]) : std::nullopt;
        if (!api) {
            std::cerr << "--graphics-api needs gl33 or gles3\n";
            return 2;
        }
        // Replaces the list of both APIs; if the flag is repeated, the last one counts.
        apis = {*api};
        ++i;
    }
    for (orv::GraphicsApi api : apis) {
        for (const orv::Variant& variant : variants) {
            // Without flags this registers four runs, two APIs by two variants. The lambda copies
            // api and variant because it is called later, from RunSpecifiedBenchmarks, when the
            // loop variables are gone. The fixed iteration count makes each run time exactly the
            // requested number of frames.
            benchmark::RegisterBenchmark(
                ("BM_BattleFrame/" + std::string(orv::GraphicsApiName(api)) + "/" + variant.name)
                    .c_str(),
                [api, variant](benchmark::State& state) {
                    orv::BM_BattleFrame(state, api, variant);
                })
                ->Unit(benchmark::kMillisecond)
                ->Iterations(frames)
                ->UseRealTime();
        }
    }
    int restCount = static_cast<int>(rest.size());
    // Takes out the arguments it knows and lowers restCount, so whatever is left is a mistyped
    // flag and ends the program with code 2.
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
