// The game. Parses the command line, builds a runtime with the machine's services, loads
// the first scene and runs the frame loop until the player quits.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "AppOptions.hpp"
#include "BattleRunner.hpp"
#include "ExitCodes.hpp"
#include "content/Content.hpp"
#include "content/bots/BotPilot.hpp"
#include "engine/Runtime.hpp"
#include "engine/SettingRules.hpp"
#include "engine/input/ScriptedInput.hpp"
#include "net/HostedRelay.hpp"
#include "net/Session.hpp"
#include "platform/audio/SdlMixerAudioDevice.hpp"
#include "platform/http/BackendConnection.hpp"
#include "platform/http/BackendProbe.hpp"
#include "platform/store/PlatformStores.hpp"
#ifdef ORVANE_HAS_DESKTOP
#include "platform/desktop/DesktopApp.hpp"
#include "platform/desktop/DesktopWindow.hpp"
#endif
#ifdef __ANDROID__
// SDL's activity calls SDL_main: this header renames main below.
#include <SDL_main.h>

#include "platform/android/AndroidKeystoreCredentialStore.hpp"
#include "platform/android/AndroidScreen.hpp"
#include "platform/android/AndroidStorage.hpp"
#endif

namespace {
volatile std::sig_atomic_t gStopSignal = 0;

int Refuse(const std::string& line, int code) {
    std::fprintf(stderr, "orvane: %s\n", line.c_str());
    return code;
}

// A file the run will write at its end: refused at the start when it cannot be made there,
// rather than after the whole run.
bool CanWrite(const std::string& path, std::string& why) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        why = path + " is a directory";
        return false;
    }
    const fs::path parent = fs::absolute(path, ec).parent_path();
    if (!fs::is_directory(parent, ec)) {
        why = "no directory " + parent.string() + " for " + path;
        return false;
    }
    if (::access(parent.c_str(), W_OK) != 0) {
        why = "cannot write in " + parent.string();
        return false;
    }
    return true;
}

// How a battle run ended, from what the session start-up recorded.
int BattleOutcome(orv::Runtime& runtime, bool battleStarted) {
    const std::string end = runtime.settings().Get("SessionEnd");
    if (end == "not-started" || !battleStarted) return orv::kExitNotStarted;
    if (end == "lost") return orv::kExitLost;
    return orv::kExitOk;
}
void OnStopSignal(int sig) {
    gStopSignal = sig;
}

// Stopped (a signal, the window or the menu closed, the run's end): the session is left
// properly, so a joiner's ship leaves at once rather than waiting for a return, and a battle
// this game hosts moves to its heir's game (a second of frames at most) instead of vanishing,
// wherever this game's own player was (battle, hangar, login screen).
void LeaveSessionOnStop(orv::Runtime& runtime) {
    orv::LeaveForGood(runtime);
    const double frame = runtime.time().fixedDeltaTime;
    for (int i = 0; i < 100 && orv::StillLeaving(runtime); ++i) {
        runtime.Tick(frame);
        std::this_thread::sleep_for(std::chrono::duration<double>(frame));
    }
}

/// Captures the frame for the report and, with --report-every, rewrites the report when due, so
/// a script can follow the battle from outside.
void RecordFrame(orv::Runtime& runtime, const orv::AppOptions& options,
                 orv::BattleRecorder& recorder, double& nextReport) {
    recorder.Capture(runtime);
    if (options.reportEvery <= 0.0 || runtime.time().time < nextReport) return;
    nextReport = runtime.time().time + options.reportEvery;
    std::string problem;
    if (!recorder.Write(runtime, options.reportFile, problem)) runtime.log().Warning(problem);
}

int RunHeadless(orv::Runtime& runtime, const orv::AppOptions& options,
                orv::BattleRecorder* recorder) {
    using Clock = std::chrono::steady_clock;
    const double frame = runtime.time().fixedDeltaTime;
    auto next = Clock::now();
    long long frames = 0;
    bool wasInBattle = false;
    bool battleStarted = false;
    double nextReport = options.reportEvery;
    while (!runtime.quitRequested() && !gStopSignal) {
        if (const orv::Session* session = runtime.Service<orv::Session>())
            battleStarted = battleStarted || session->IsConnected();
        // A battle run ends with its battle: the ship died or its pilot left.
        const bool inBattle = runtime.scene().buildIndex() == 2;
        if (options.battle && wasInBattle && !inBattle) break;
        wasInBattle = inBattle;
        if (options.frames && frames >= *options.frames) break;
        if (options.seconds && runtime.time().time >= *options.seconds - 1e-9) break;
        if (options.steps &&
            static_cast<long long>(runtime.time().fixedStepCount) >= *options.steps)
            break;
        const auto start = Clock::now();
        runtime.Tick(frame);
        runtime.frameMeter().Record(std::chrono::duration<double>(start.time_since_epoch()).count(),
                                    std::chrono::duration<double>(Clock::now() - start).count());
        ++frames;
        if (recorder) RecordFrame(runtime, options, *recorder, nextReport);
        if (!options.fast) {
            next +=
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame));
            std::this_thread::sleep_until(next);
        }
    }
    if (gStopSignal) return orv::kExitOk;
    return options.battle ? BattleOutcome(runtime, battleStarted) : orv::kExitOk;
}

int RunWindowed(orv::Runtime& runtime, const orv::AppOptions& options, orv::InputSource* pilot,
                orv::BattleRecorder* recorder) {
#ifdef ORVANE_HAS_DESKTOP
    runtime.audio().SetDevice(std::make_unique<orv::SdlMixerAudioDevice>(runtime.log()));
    orv::DesktopApp app(runtime);
    if (!app.Open(orv::DesktopOptions::FromSettings(runtime.settings()))) {
        runtime.log().Error(
            "The window could not open; run with --headless on a machine without a display");
        return orv::kExitFailed;
    }
    // A bot or a script flies on top of the window's own keyboard and mouse.
    app.AddScriptedInput(pilot);
#ifdef __ANDROID__
    app.SetDeviceSafeArea(orv::AndroidSafeArea);
#endif
    orv::DesktopApp::RunLimits limits;
    limits.frames = options.frames;
    limits.seconds = options.seconds;
    limits.screenshot = options.screenshot;
    limits.shouldStop = [] { return gStopSignal != 0; };
    if (recorder)
        limits.afterFrame = [&runtime, &options, recorder,
                             nextReport = options.reportEvery]() mutable {
            RecordFrame(runtime, options, *recorder, nextReport);
        };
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
    // Frames saved along the way, each a while after the line it waits for.
    struct SnapshotWatch final : orv::LogSink {
        std::vector<orv::AppOptions::Snapshot> pending;
        std::vector<double> seenAt;
        orv::Runtime* runtime = nullptr;
        void Write(orv::LogLevel, std::string_view line) override {
            for (std::size_t i = 0; i < pending.size(); ++i)
                if (seenAt[i] < 0.0 && line.find(pending[i].text) != std::string_view::npos)
                    seenAt[i] = runtime->time().time;
        }
    };
    auto snaps = std::make_shared<SnapshotWatch>();
    snaps->pending = options.snapshots;
    snaps->seenAt.assign(options.snapshots.size(), -1.0);
    snaps->runtime = &runtime;
    if (!options.snapshots.empty()) {
        runtime.log().AddSink(snaps);
        limits.snapshotNow = [&runtime, snaps]() -> std::string {
            for (std::size_t i = 0; i < snaps->pending.size(); ++i) {
                const double at = snaps->seenAt[i];
                if (at < 0.0 || runtime.time().time < at + snaps->pending[i].delay) continue;
                std::string file = snaps->pending[i].file;
                snaps->pending.erase(snaps->pending.begin() + static_cast<std::ptrdiff_t>(i));
                snaps->seenAt.erase(snaps->seenAt.begin() + static_cast<std::ptrdiff_t>(i));
                return file;
            }
            return {};
        };
    }
    const int rc = app.Run(limits);
    runtime.log().RemoveSink(snaps);
    runtime.log().RemoveSink(watch);
    return rc;
#else
    (void)options;
    (void)pilot;
    (void)recorder;
    runtime.log().Error("This build has no desktop window; run with --headless");
    return orv::kExitFailed;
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
    if (!options.snapshots.empty() && options.headless) {
        options.errors.push_back("--snapshot-on needs a window; it cannot be used with --headless");
    }
    if (!options.screenshot.empty() && !options.frames && options.screenshotOn.empty()) {
        options.errors.push_back(
            "--screenshot needs --frames N or --screenshot-on TEXT (the frame to save)");
    }
    if (options.reportEvery > 0.0 && options.reportFile.empty())
        options.errors.push_back("--report-every needs --report FILE.json");
    if (!options.screenshotOn.empty() && options.screenshot.empty()) {
        options.errors.push_back("--screenshot-on needs --screenshot FILE.png");
    }
    if (!options.errors.empty()) {
        for (const auto& e : options.errors) std::fprintf(stderr, "orvane: %s\n", e.c_str());
        return orv::kExitUsage;
    }
    std::string why;
    for (const std::string* path : {&options.reportFile, &options.screenshot}) {
        if (!path->empty() && !CanWrite(*path, why)) return Refuse(why, orv::kExitUsage);
    }
    for (const auto& snap : options.snapshots)
        if (!CanWrite(snap.file, why)) return Refuse(why, orv::kExitUsage);

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    // Settings: the data directory's orvane.conf, then the environment, then the command line.
    const orv::EnvLookup env = orv::ProcessEnvironment();
    orv::RuntimeOptions ro;
#ifdef __ANDROID__
    // The app's private storage; the settings packed in the APK come before the device's own.
    if (!options.settings.Has("DataDir"))
        options.settings.Set("DataDir", orv::AndroidDataDirectory());
    std::vector<std::string> problems;
    if (auto packed = orv::ReadAndroidAsset("orvane.conf"))
        problems = ro.settings.LoadText(*packed);
#else
    std::vector<std::string> problems;
#endif
    const auto dataDir = orv::DataDirectory::Resolve(options.settings.Get("DataDir"), env);
    for (auto& p : ro.settings.LoadFile((dataDir / "orvane.conf").string()))
        problems.push_back(std::move(p));
    if (auto url = env("ORVANE_BACKEND_URL")) ro.settings.Set("BackendBaseUrl", *url);
    // The password of a private battle, kept off the command line where others could see it.
    if (auto password = env("ORVANE_SESSION_PASSWORD"))
        ro.settings.Set("SessionPassword", *password);
    for (const auto& [key, value] : options.settings.values()) ro.settings.Set(key, value);
    for (auto& p : orv::CheckSettings(ro.settings)) problems.push_back(std::move(p));
    if (!problems.empty()) {
        for (const auto& p : problems) std::fprintf(stderr, "orvane: %s\n", p.c_str());
        return orv::kExitUsage;
    }

    // The window needs a display; without one the game says so and runs headless.
    ro.headless = options.headless;
#ifdef ORVANE_HAS_DESKTOP
    if (!ro.headless && !orv::DesktopWindow::RealDisplayAvailable(why)) {
        if (!options.screenshot.empty())
            return Refuse("--screenshot needs a display (" + why + ")", orv::kExitFailed);
        std::fprintf(stderr, "orvane: no display found (%s): running headless\n", why.c_str());
        ro.headless = options.headless = true;
    }
#endif
    // The clock seeds the game unless the setting fixes the seed; the log names the seed, so
    // that any run can be repeated with the same seed and input.
    ro.seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    {
        std::string problem;
        if (!orv::ReadRandomSeed(ro.settings, ro.seed, problem))
            return Refuse(problem, orv::kExitUsage);
    }
    const std::uint64_t seed = ro.seed;
    {
        orv::Log check;
        auto reason = std::make_shared<orv::CaptureLogSink>();
        check.AddSink(reason);
        if (!orv::DataDirectory::Ensure(dataDir, check))
            return Refuse(reason->entries().empty() ? "no data directory" : reason->Text(),
                          orv::kExitDataDir);
    }
    std::unique_ptr<orv::ProfileLock> profileLock;  // outlives the runtime and its profile
    orv::Runtime runtime(std::move(ro));
    runtime.log().Console("Random seed " + std::to_string(seed) + " (set " +
                          orv::kRandomSeedSetting + " to repeat this run)");
    orv::CredentialStoreOptions credentialOptions;
#ifdef __ANDROID__
    credentialOptions.deviceStore = [&runtime](std::string& reason) {
        return std::unique_ptr<orv::CredentialStore>(
            orv::AndroidKeystoreCredentialStore::Open(runtime.log(), reason));
    };
#endif
    orv::PlatformStores stores =
        orv::OpenPlatformStores(dataDir.string(), env, runtime.log(), credentialOptions);
    if (stores.dataDir.empty() || !stores.lock)
        return Refuse("no profile in " + dataDir.string() + " is free (see above)",
                      orv::kExitDataDir);
    profileLock = std::move(stores.lock);
    runtime.settings().Set("DataDir", stores.dataDir.string());
    runtime.SetProfileStore(std::move(stores.profile));
    runtime.SetCredentialStore(std::move(stores.credentials));
    // A backend given by address is asked now. Headless (bots, servers, checks) it must answer;
    // a player's window opens anyway: the login screen says the backend cannot be reached,
    // and guest play and battles on the network need no backend.
    if (const std::string url = runtime.settings().Get("BackendBaseUrl"); !url.empty()) {
        if (!orv::BackendAnswers(url, std::chrono::seconds(5), why)) {
            if (options.headless)
                return Refuse("the backend at " + url + " does not answer (" + why + ")",
                              orv::kExitBackend);
            runtime.log().Warning("The backend at " + url + " does not answer (" + why +
                                  "): logins and saves fail until it does");
        }
    }
    // HTTP, MP3 decoding of spoken clips, and the built-in backend when none is configured.
    std::unique_ptr<orv::LocalBackend> localBackend =
        orv::ConnectBackend(runtime, runtime.settings().Get("DataDir", dataDir.string()));
    orv::RegisterContent(runtime);

    // The battle runner: profile, input and the first scene.
    orv::ScriptedInput script;
    std::unique_ptr<orv::BotPilot> bot;
    std::string problem;
    if (!orv::ApplyBattleProfile(runtime, options, problem))
        return Refuse(problem, orv::kExitUsage);
    if (!options.inputFile.empty()) {
        if (!orv::LoadInputScript(options.inputFile, script, problem))
            return Refuse(problem, orv::kExitUsage);
        runtime.SetInputSource(&script);
    } else if (options.bot) {
        bot = std::make_unique<orv::BotPilot>(runtime);
        runtime.SetInputSource(bot.get());
    }
    const int firstScene = options.battle ? 2 : options.startScene;
    if (!runtime.LoadSceneNow(firstScene)) return orv::kExitFailed;
    runtime.log().Console("Orvane " + orv::Runtime::ApplicationVersion() + " started (" +
                          (options.headless ? std::string("headless") : std::string("desktop")) +
                          ")");
    if (options.headless && !options.battle && firstScene != 2)
        runtime.log().Console(
            "Headless on the login screen: add --battle to fly in a battle, --bot to let a bot "
            "pilot (see --help)");

    orv::BattleRecorder recorder;
    orv::BattleRecorder* recording = options.reportFile.empty() ? nullptr : &recorder;
    if (recording) recorder.Listen(runtime);
    orv::InputSource* pilot = bot ? static_cast<orv::InputSource*>(bot.get())
                              : options.inputFile.empty() ? nullptr
                                                          : &script;
    int rc = options.headless ? RunHeadless(runtime, options, recording)
                              : RunWindowed(runtime, options, pilot, recording);
    if (recording && !recorder.Write(runtime, options.reportFile, problem)) {
        runtime.log().Error(problem);
        rc = rc == 0 ? orv::kExitFailed : rc;
    }
    LeaveSessionOnStop(runtime);
    runtime.profile().Flush();
    runtime.log().Console("Orvane stopped");
    return rc;
}
