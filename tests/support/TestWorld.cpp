/*
 * Builds the runtimes one after another, then drives them in lockstep. Stepping by count, by
 * seconds or until a condition all goes through Frame, which runs the before hooks, ticks the
 * runtimes in index order with the same duration, then runs the after hooks.
 */
#include "TestWorld.hpp"

#include <cmath>

#include "engine/Scene.hpp"

namespace orv::test {

TestWorld::TestWorld(int runtimes, TestWorldOptions options) : options_(std::move(options)) {
    for (int i = 0; i < runtimes; ++i) {
        Peer p;
        p.input = std::make_unique<ScriptedInput>();
        p.logs = std::make_shared<CaptureLogSink>();
        RuntimeOptions ro;
        ro.name = "peer" + std::to_string(i);
        ro.seed = options_.seed + static_cast<std::uint64_t>(i);
        ro.settings = options_.settings;
        // Set after the copy, so fixedStepHz wins over a "FixedStepHz" already in the caller's
        // settings and agrees with stepSeconds().
        ro.settings.Set("FixedStepHz", std::to_string(options_.fixedStepHz));
        ro.logToStderr = false;
        p.runtime = std::make_unique<Runtime>(std::move(ro));
        p.runtime->log().AddSink(p.logs);
        if (options_.echoLogs)
            p.runtime->log().AddSink(std::make_shared<StderrLogSink>(p.runtime->name()));
        p.runtime->SetInputSource(p.input.get());
        if (options_.registerContent) {
            options_.registerContent(*p.runtime);
        } else {
            p.runtime->templates().RegisterScene(0, "Test", [](Scene&) {});
        }
        // Moving the peer leaves the heap-held input at its address, so the pointer given to
        // SetInputSource stays valid.
        peers_.push_back(std::move(p));
    }
    // Scenes load only once every runtime is built and has its content registered.
    if (options_.startScene >= 0) {
        for (auto& p : peers_) p.runtime->LoadSceneNow(options_.startScene);
    }
}

TestWorld::~TestWorld() {
    // Newest first, so a hosting runtime outlives the ones that joined it.
    while (!peers_.empty()) peers_.pop_back();
}

double TestWorld::now() const {
    return peers_.empty() ? 0.0 : peers_.front().runtime->time().time;
}

void TestWorld::Frame(double seconds) {
    for (auto& hook : beforeFrame) hook();
    for (auto& p : peers_) p.runtime->Tick(seconds);
    for (auto& hook : afterFrame) hook();
}

void TestWorld::Step() {
    Frame(stepSeconds());
}

void TestWorld::RunSteps(int steps) {
    for (int i = 0; i < steps; ++i) Step();
}

void TestWorld::RunSeconds(double seconds) {
    // Rounds to the nearest whole step: 0.25 s at 50 Hz is 12.5, so 13 steps.
    RunSteps(static_cast<int>(std::llround(seconds * options_.fixedStepHz)));
}

bool TestWorld::RunUntil(const std::function<bool()>& done, double maxSeconds) {
    const int maxSteps = static_cast<int>(std::llround(maxSeconds * options_.fixedStepHz));
    for (int i = 0; i < maxSteps; ++i) {
        if (done()) return true;
        Step();
    }
    // Catches a condition met by the last step, and tests once even when maxSteps is 0.
    return done();
}

}  // namespace orv::test
