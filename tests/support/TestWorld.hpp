#pragma once
// N runtimes in one process, each with a fixed step, a seeded random, scripted input and a
// captured log, stepped together. Plug-ins (a loopback session hub) add per-frame work
// through the hooks.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Log.hpp"
#include "engine/Runtime.hpp"
#include "engine/input/ScriptedInput.hpp"

namespace orv::test {

struct TestWorldOptions {
    double fixedStepHz = 50.0;
    std::uint64_t seed = 1234;  ///< runtime i gets seed + i
    /// Registers templates and scenes on each new runtime (defaults to one empty scene 0).
    std::function<void(Runtime&)> registerContent;
    /// Scene to load at start; -1 for none.
    int startScene = 0;
    /// Also echo every runtime's log to stderr (handy when a test fails).
    bool echoLogs = false;
    Settings settings;
};

class TestWorld {
public:
    explicit TestWorld(int runtimes = 1, TestWorldOptions options = {});
    TestWorld(const TestWorld&) = delete;
    TestWorld& operator=(const TestWorld&) = delete;
    ~TestWorld();

    int size() const { return static_cast<int>(peers_.size()); }
    Runtime& runtime(int i = 0) { return *peers_.at(static_cast<std::size_t>(i)).runtime; }
    ScriptedInput& input(int i = 0) { return *peers_.at(static_cast<std::size_t>(i)).input; }
    CaptureLogSink& logs(int i = 0) { return *peers_.at(static_cast<std::size_t>(i)).logs; }
    Scene& scene(int i = 0) { return runtime(i).scene(); }
    /// Game time of runtime 0.
    double now() const;
    double stepSeconds() const { return 1.0 / options_.fixedStepHz; }

    /// One frame of one fixed step on every runtime, in index order.
    void Step();
    void RunSteps(int steps);
    void RunSeconds(double seconds);
    /// Steps until `done()` or `maxSeconds` of game time; true when `done()` held.
    bool RunUntil(const std::function<bool()>& done, double maxSeconds);
    /// One frame of `seconds` on every runtime (any number of fixed steps).
    void Frame(double seconds);

    /// Called before and after every frame of every runtime.
    std::vector<std::function<void()>> beforeFrame;
    std::vector<std::function<void()>> afterFrame;

private:
    struct Peer {
        std::unique_ptr<ScriptedInput> input;
        std::shared_ptr<CaptureLogSink> logs;
        std::unique_ptr<Runtime> runtime;
    };
    TestWorldOptions options_;
    std::vector<Peer> peers_;
};

}  // namespace orv::test
