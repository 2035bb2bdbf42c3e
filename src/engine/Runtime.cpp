/*
 * Drives one game instance frame by frame: Tick turns the real seconds passed in into game time
 * and banks it in accumulatorNanos_, and RunFixedStep runs once for each whole stepNanos_ taken
 * from it. After the steps, the frame updates the scene, runs routines and navigation, flushes
 * destroyed objects and only then swaps to a pending scene. The bank is kept in whole nanoseconds,
 * so the leftover carried between frames does not drift. Deferred and immediate loads both end in
 * SwapScene.
 */
#include "engine/Runtime.hpp"

#include <algorithm>
#include <cmath>

#include "engine/store/MemoryProfileStore.hpp"

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "0.0.0"
#endif

namespace orv {

Runtime::Runtime(RuntimeOptions options)
    : name_(std::move(options.name)),
      random_(options.seed),
      settings_(std::move(options.settings)),
      profile_(std::make_unique<MemoryProfileStore>()),
      credentials_(std::make_unique<MemoryCredentialStore>()),
      headless_(options.headless) {
    if (options.logToStderr) {
        const auto level = LogLevelFromName(settings_.Get("LogLevel", "info"));
        log_.AddSink(std::make_shared<StderrLogSink>("", false, level.value_or(LogLevel::Console)));
    }
    double hz = settings_.GetDouble("FixedStepHz", 50.0);
    // Negated so that NaN, which fails both comparisons, also falls back to 50.
    if (!(hz >= 1.0 && hz <= 1000.0)) {
        log_.Warning("FixedStepHz must be between 1 and 1000; using 50");
        hz = 50.0;
    }
    stepNanos_ = std::llround(1e9 / hz);
    time_.fixedDeltaTime = static_cast<float>(1.0 / hz);
    double maxFrame = settings_.GetDouble("MaxFrameSeconds", 0.25);
    if (!(maxFrame > 0.0)) maxFrame = 0.25;
    maxFrameNanos_ = std::llround(maxFrame * 1e9);
    scene_ = std::make_unique<Scene>(*this, -1, "");
    // A phone may end a backgrounded app without warning: what the player has is saved now.
    lifecycle_.enteringBackground.AddListener([this] {
        log_.Console("The game went to the background: profile saved, sound paused");
        profile_->Flush();
        audio_.SetPaused(true);
    });
    lifecycle_.enteredForeground.AddListener([this] {
        log_.Console("The game is back in the foreground");
        audio_.SetPaused(false);
    });
}

Runtime::~Runtime() {
    if (scene_) sceneUnloading.Invoke(*scene_);
    // The scene goes while services and routines still exist, since its dying components drop
    // their routines; the services follow, last added first.
    scene_.reset();
    while (!services_.empty()) services_.pop_back();
}

void Runtime::SetTimeScale(float scale) {
    // Negative scales become 0, and so does NaN, because std::max returns its first argument when
    // the comparison fails.
    time_.timeScale = std::max(0.0f, scale);
}

void Runtime::SetProfileStore(std::unique_ptr<ProfileStore> store) {
    // Null puts an in-memory store back, so profile() can always dereference; a reference taken
    // earlier from profile() ends with the old store.
    profile_ = store ? std::move(store) : std::make_unique<MemoryProfileStore>();
}

void Runtime::SetCredentialStore(std::unique_ptr<CredentialStore> store) {
    credentials_ = store ? std::move(store) : std::make_unique<MemoryCredentialStore>();
}

void Runtime::AddSystem(FrameSystem* system) {
    if (system && std::find(systems_.begin(), systems_.end(), system) == systems_.end())
        systems_.push_back(system);
}

void Runtime::RemoveSystem(FrameSystem* system) {
    std::erase(systems_, system);
}

void Runtime::ForEachSystem(void (FrameSystem::*phase)(double), double arg) {
    // Copies: a system may add or remove systems while it runs.
    auto runtimeSystems = systems_;
    // A system removed during the pass is still called from the copy; one added waits for the next
    // phase.
    for (FrameSystem* s : runtimeSystems) (s->*phase)(arg);
    const auto& sceneSystems = scene_->systems();
    for (std::size_t i = 0; i < sceneSystems.size(); ++i) (sceneSystems[i].get()->*phase)(arg);
}

void Runtime::LoadScene(int buildIndex) {
    if (!templates_.FindScene(buildIndex)) {
        log_.Error("Scene with build index " + std::to_string(buildIndex) + " is not in the build");
        return;
    }
    pendingScene_ = buildIndex;
}

bool Runtime::LoadSceneNow(int buildIndex) {
    if (!templates_.FindScene(buildIndex)) {
        log_.Error("Scene with build index " + std::to_string(buildIndex) + " is not in the build");
        return false;
    }
    SwapScene(buildIndex);
    return true;
}

void Runtime::SwapScene(int buildIndex) {
    // Cleared first, so a LoadScene call made by a listener or by the new scene's builder stays
    // pending for the next end of frame.
    pendingScene_ = -1;
    if (scene_) {
        sceneUnloading.Invoke(*scene_);
        scene_.reset();
    }
    accumulatorNanos_ = 0;
    scene_ = std::make_unique<Scene>(*this, buildIndex, templates_.SceneName(buildIndex));
    routines_.SetClock(time_.time, time_.frameCount);
    {
        // Closing this scope wakes the active components, so sceneLoaded listeners find them
        // awake.
        Scene::BuildScope scope(*scene_);
        (*templates_.FindScene(buildIndex))(*scene_);
    }
    sceneLoaded.Invoke(*scene_);
}

void Runtime::RunFixedStep() {
    const double dt = time_.fixedDeltaTime;
    time_.inFixedStep = true;
    time_.fixedTime += dt;
    ++time_.fixedStepCount;
    const float savedDelta = time_.deltaTime;
    time_.deltaTime = time_.fixedDeltaTime;
    // Fixed-step code reads the input gathered since the previous step (see Input).
    input_.BeginFixedStep();
    ForEachSystem(&FrameSystem::FixedStepBegin, dt);
    // Starts come first because RunFixedUpdate skips components that have not started.
    scene_->RunStarts();
    scene_->RunFixedUpdate(time_.fixedDeltaTime);
    ForEachSystem(&FrameSystem::PhysicsStep, dt);
    ForEachSystem(&FrameSystem::FixedStepEnd, dt);
    input_.EndFixedStep();
    time_.deltaTime = savedDelta;
    time_.inFixedStep = false;
}

void Runtime::Tick(double frameSeconds) {
    if (!(frameSeconds >= 0.0)) frameSeconds = 0.0;  // also rejects NaN
    std::int64_t frameNanos = std::llround(frameSeconds * 1e9);
    // A long stall (debugger, slow disk) is not caught up in one frame.
    frameNanos = std::min(frameNanos, maxFrameNanos_);
    // Scaled after the cap: with the default cap, a 1 s stall at scale 2 counts as 0.25 s of real
    // time and 0.5 s of game time, which is 25 steps at 50 Hz.
    const std::int64_t scaledNanos =
        std::llround(static_cast<double>(frameNanos) * time_.timeScale);

    ++time_.frameCount;
    time_.unscaledDeltaTime = static_cast<float>(frameNanos * 1e-9);
    time_.unscaledTime += frameNanos * 1e-9;
    time_.deltaTime = static_cast<float>(scaledNanos * 1e-9);
    time_.time += scaledNanos * 1e-9;
    routines_.SetClock(time_.time, time_.frameCount);

    input_.BeginFrame();
    if (inputSource_) inputSource_->Poll(input_, time_.time);
    input_.AdvancePad(time_.unscaledDeltaTime);

    accumulatorNanos_ += scaledNanos;
    // With 20 ms steps, a 50 ms frame from an empty accumulator runs two steps and keeps 10 ms, so
    // fixedAlpha below is 0.5.
    while (accumulatorNanos_ >= stepNanos_) {
        accumulatorNanos_ -= stepNanos_;
        RunFixedStep();
    }
    time_.fixedAlpha = static_cast<double>(accumulatorNanos_) / static_cast<double>(stepNanos_);

    // Needed again here: a short frame may run no step, and components added during a step would
    // otherwise miss this Update.
    scene_->RunStarts();
    scene_->RunUpdate(time_.deltaTime);
    routines_.Run(time_.time, time_.frameCount);
    navigator_.Frame(*scene_, input_, time_.unscaledTime);
    ForEachSystem(&FrameSystem::FrameEnd, time_.deltaTime);
    scene_->FlushDestroys();
    if (pendingScene_ >= 0) SwapScene(pendingScene_);
    audio_.device().Update();
    ForEachSystem(&FrameSystem::BeforeRender, time_.fixedAlpha);
}

void Runtime::RunSteps(std::uint64_t steps) {
    const double dt = static_cast<double>(stepNanos_) * 1e-9;
    const float scale = time_.timeScale;
    // Paused game time never fills a step, so the loop below would not end.
    if (scale <= 0.0f) return;
    // Dividing by the scale cancels the multiplication in Tick, but the frame cap still applies:
    // at scale 0.01 a 20 ms step asks for 2 s, gets 0.25 s by default, and so takes eight frames.
    // The loop therefore counts steps, not frames.
    const std::uint64_t target = time_.fixedStepCount + steps;
    while (time_.fixedStepCount < target) Tick(dt / scale);
}

void Runtime::RunSeconds(double seconds) {
    const double dt = static_cast<double>(stepNanos_) * 1e-9;
    // Rounds to the nearest step: 0.055 s at 20 ms is 2.75, so 3 steps.
    RunSteps(static_cast<std::uint64_t>(std::llround(seconds / dt)));
}

std::string Runtime::ApplicationVersion() {
    return ORVANE_VERSION;
}

std::string Runtime::PlatformName() {
#if defined(__ANDROID__)
    return "Android";
#elif defined(_WIN32)
    return "Windows";
#elif defined(__APPLE__)
    return "macOS";
#else
    return "Linux";
#endif
}

}  // namespace orv
