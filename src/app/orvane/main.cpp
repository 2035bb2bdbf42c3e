// The game. Parses the command line, builds a runtime with the machine's services, loads
// the first scene and runs the frame loop until the player quits.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "AppOptions.hpp"
#include "content/Content.hpp"
#include "engine/Runtime.hpp"
#include "platform/audio/Mpg123AudioDecoder.hpp"
#include "platform/audio/SdlMixerAudioDevice.hpp"
#ifdef ORVANE_HAS_DESKTOP
#include "platform/desktop/DesktopApp.hpp"
#endif

namespace {
volatile std::sig_atomic_t gStopSignal = 0;
void OnStopSignal(int sig) {
    gStopSignal = sig;
}

int RunHeadless(orv::Runtime& runtime, const orv::AppOptions& options) {
    using Clock = std::chrono::steady_clock;
    const double frame = runtime.time().fixedDeltaTime;
    auto next = Clock::now();
    long long frames = 0;
    while (!runtime.quitRequested() && !gStopSignal) {
        if (options.frames && frames >= *options.frames) break;
        if (options.seconds && runtime.time().time >= *options.seconds - 1e-9) break;
        runtime.Tick(frame);
        ++frames;
        if (!options.fast) {
            next +=
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(frame));
            std::this_thread::sleep_until(next);
        }
    }
    return 0;
}

int RunWindowed(orv::Runtime& runtime, const orv::AppOptions& options) {
#ifdef ORVANE_HAS_DESKTOP
    runtime.audio().SetDevice(std::make_unique<orv::SdlMixerAudioDevice>(runtime.log()));
    orv::DesktopApp app(runtime);
    if (!app.Open(orv::DesktopOptions::FromSettings(runtime.settings()))) {
        runtime.log().Error(
            "The window could not open; run with --headless on a machine without a display");
        return 1;
    }
    orv::DesktopApp::RunLimits limits;
    limits.frames = options.frames;
    limits.seconds = options.seconds;
    limits.screenshot = options.screenshot;
    limits.shouldStop = [] { return gStopSignal != 0; };
    return app.Run(limits);
#else
    (void)options;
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
    if (!options.screenshot.empty() && !options.frames) {
        options.errors.push_back("--screenshot needs --frames N (the frame to save)");
    }
    if (!options.errors.empty()) {
        for (const auto& e : options.errors) std::fprintf(stderr, "orvane: %s\n", e.c_str());
        return 2;
    }

    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    orv::RuntimeOptions ro;
    ro.settings = options.settings;
    ro.headless = options.headless;
    ro.seed =
        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    orv::Runtime runtime(std::move(ro));
    // MP3 decoding (speech clips) works the same with or without a window.
    runtime.audio().SetDecoder(std::make_unique<orv::Mpg123AudioDecoder>());
    orv::RegisterContent(runtime);
    if (!runtime.LoadSceneNow(options.startScene)) return 1;
    runtime.log().Console("Orvane " + orv::Runtime::ApplicationVersion() + " started (" +
                          (options.headless ? std::string("headless") : std::string("desktop")) +
                          ")");

    int rc = options.headless ? RunHeadless(runtime, options) : RunWindowed(runtime, options);
    runtime.profile().Flush();
    runtime.log().Console("Orvane stopped");
    return rc;
}
