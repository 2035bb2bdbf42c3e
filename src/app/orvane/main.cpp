// The game. Parses the command line, builds a runtime with the machine's services, loads
// the first scene and runs the frame loop until the player quits.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "AppOptions.hpp"
#include "BattleRunner.hpp"
#include "content/Content.hpp"
#include "content/bots/BotPilot.hpp"
#include "engine/Runtime.hpp"
#include "engine/input/ScriptedInput.hpp"
#include "platform/audio/SdlMixerAudioDevice.hpp"
#include "platform/http/BackendConnection.hpp"
#include "platform/store/PlatformStores.hpp"
#ifdef ORVANE_HAS_DESKTOP
#include "platform/desktop/DesktopApp.hpp"
#endif

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
void OnStopSignal(int sig) {
    gStopSignal = sig;
}

int RunHeadless(orv::Runtime& runtime, const orv::AppOptions& options,
                orv::BattleRecorder* recorder) {
    using Clock = std::chrono::steady_clock;
    const double frame = runtime.time().fixedDeltaTime;
    auto next = Clock::now();
    long long frames = 0;
    bool wasInBattle = false;
    while (!runtime.quitRequested() && !gStopSignal) {
        // A battle run ends with its battle: the ship died or its pilot left.
        const bool inBattle = runtime.scene().buildIndex() == 2;
        if (options.battle && wasInBattle && !inBattle) break;
        wasInBattle = inBattle;
        if (options.frames && frames >= *options.frames) break;
        if (options.seconds && runtime.time().time >= *options.seconds - 1e-9) break;
        if (options.steps &&
            static_cast<long long>(runtime.time().fixedStepCount) >= *options.steps)
            break;
        runtime.Tick(frame);
        ++frames;
        if (recorder) recorder->Capture(runtime);
        if (!options.fast) {
            next +=
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame));
            std::this_thread::sleep_until(next);
        }
    }
    return 0;
}

int RunWindowed(orv::Runtime& runtime, const orv::AppOptions& options, orv::InputSource* pilot) {
#ifdef ORVANE_HAS_DESKTOP
    runtime.audio().SetDevice(std::make_unique<orv::SdlMixerAudioDevice>(runtime.log()));
    orv::DesktopApp app(runtime);
    if (!app.Open(orv::DesktopOptions::FromSettings(runtime.settings()))) {
        runtime.log().Error(
            "The window could not open; run with --headless on a machine without a display");
        return 1;
    }
    // A bot or a script flies in place of the keyboard and mouse.
    if (pilot) runtime.SetInputSource(pilot);
    orv::DesktopApp::RunLimits limits;
    limits.frames = options.frames;
    limits.seconds = options.seconds;
    limits.screenshot = options.screenshot;
    limits.shouldStop = [] { return gStopSignal != 0; };
    // A screenshot of a moment the log announces (a blast, a beam), a little after it.
    struct LineWatch final : orv::LogSink {
        std::string needle;
        bool seen = false;
        void Write(orv::LogLevel, std::string_view line) override {
            if (!seen && line.find(needle) != std::string_view::npos) seen = true;
        }
    };
    auto watch = std::make_shared<LineWatch>();
    if (!options.screenshotOn.empty()) {
        watch->needle = options.screenshotOn;
        runtime.log().AddSink(watch);
        double seenAt = -1.0;
        limits.lastFrameNow = [&runtime, watch, seenAt, delay = options.screenshotDelay]() mutable {
            if (!watch->seen) return false;
            if (seenAt < 0.0) seenAt = runtime.time().time;
            return runtime.time().time >= seenAt + delay;
        };
    }
    const int rc = app.Run(limits);
    runtime.log().RemoveSink(watch);
    return rc;
#else
    (void)options;
    (void)pilot;
    runtime.log().Error("This build has no desktop window; run with --headless");
    return 1;
#endif
}
}  // namespace

int main(int argc, char** argv) {
    orv::AppOptions options = orv::ParseAppOptions(argc, argv);
    if (options.help) {
        std::fputs(orv::AppUsage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("orvane %s\n", orv::Runtime::ApplicationVersion().c_str());
        return 0;
    }
    if (!options.screenshot.empty() && options.headless) {
        options.errors.push_back("--screenshot needs a window; it cannot be used with --headless");
    }
    if (!options.screenshot.empty() && !options.frames && options.screenshotOn.empty()) {
        options.errors.push_back(
            "--screenshot needs --frames N or --screenshot-on TEXT (the frame to save)");
    }
    if (!options.screenshotOn.empty() && options.screenshot.empty()) {
        options.errors.push_back("--screenshot-on needs --screenshot FILE.png");
    }
    if (!options.errors.empty()) {
        for (const auto& e : options.errors) std::fprintf(stderr, "orvane: %s\n", e.c_str());
        return 2;
    }

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    // Settings: the data directory's orvane.conf, then the environment, then the command line.
    const orv::EnvLookup env = orv::ProcessEnvironment();
    orv::RuntimeOptions ro;
    const auto dataDir = orv::DataDirectory::Resolve(options.settings.Get("DataDir"), env);
    for (const auto& problem : ro.settings.LoadFile((dataDir / "orvane.conf").string()))
        std::fprintf(stderr, "orvane: %s\n", problem.c_str());
    if (auto url = env("ORVANE_BACKEND_URL")) ro.settings.Set("BackendBaseUrl", *url);
    for (const auto& [key, value] : options.settings.values()) ro.settings.Set(key, value);
    ro.headless = options.headless;
    // The clock seeds the game unless the setting fixes the seed; the log names the seed, so
    // that any run can be repeated with the same seed and input.
    ro.seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    {
        std::string problem;
        if (!orv::ReadRandomSeed(ro.settings, ro.seed, problem)) {
            std::fprintf(stderr, "orvane: %s\n", problem.c_str());
            return 2;
        }
    }
    const std::uint64_t seed = ro.seed;
    orv::Runtime runtime(std::move(ro));
    runtime.log().Console("Random seed " + std::to_string(seed) + " (set " +
                          orv::kRandomSeedSetting + " to repeat this run)");
    {
        orv::PlatformStores stores =
            orv::OpenPlatformStores(runtime.settings().Get("DataDir"), env, runtime.log());
        if (!stores.dataDir.empty()) runtime.settings().Set("DataDir", stores.dataDir.string());
        runtime.SetProfileStore(std::move(stores.profile));
        runtime.SetCredentialStore(std::move(stores.credentials));
    }
    // HTTP, MP3 decoding of spoken clips, and the built-in backend when none is configured.
    std::unique_ptr<orv::LocalBackend> localBackend =
        orv::ConnectBackend(runtime, runtime.settings().Get("DataDir", dataDir.string()));
    orv::RegisterContent(runtime);

    // The battle runner: profile, input and the first scene.
    orv::ScriptedInput script;
    std::unique_ptr<orv::BotPilot> bot;
    std::string problem;
    if (!orv::ApplyBattleProfile(runtime, options, problem)) {
        std::fprintf(stderr, "orvane: %s\n", problem.c_str());
        return 2;
    }
    if (!options.inputFile.empty()) {
        if (!orv::LoadInputScript(options.inputFile, script, problem)) {
            std::fprintf(stderr, "orvane: %s\n", problem.c_str());
            return 2;
        }
        runtime.SetInputSource(&script);
    } else if (options.bot) {
        bot = std::make_unique<orv::BotPilot>(runtime);
        runtime.SetInputSource(bot.get());
    }
    const int firstScene = options.battle ? 2 : options.startScene;
    if (!runtime.LoadSceneNow(firstScene)) return 1;
    runtime.log().Console("Orvane " + orv::Runtime::ApplicationVersion() + " started (" +
                          (options.headless ? std::string("headless") : std::string("desktop")) +
                          ")");
    if (options.headless && !options.battle && firstScene != 2)
        runtime.log().Console(
            "Headless on the lobby screen: add --battle to fly in a battle, --bot to let a bot "
            "pilot (see --help)");

    orv::BattleRecorder recorder;
    orv::BattleRecorder* recording = options.reportFile.empty() ? nullptr : &recorder;
    if (recording) recorder.Listen(runtime);
    orv::InputSource* pilot = bot ? static_cast<orv::InputSource*>(bot.get())
                              : options.inputFile.empty() ? nullptr
                                                          : &script;
    int rc = options.headless ? RunHeadless(runtime, options, recording)
                              : RunWindowed(runtime, options, pilot);
    if (recording && !recorder.Write(runtime, options.reportFile, problem)) {
        runtime.log().Error(problem);
        rc = rc == 0 ? 1 : rc;
    }
    runtime.profile().Flush();
    runtime.log().Console("Orvane stopped");
    return rc;
}
