// Foreground and background: the states the platform reports, and what the runtime does on
// the way (the profile made durable, the sound paused and resumed, a graphics rebuild asked
// for once).
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "DurableProfileStore.hpp"
#include "engine/Runtime.hpp"

namespace orv::test {
namespace {

struct PauseRecorder final : AudioDevice {
    std::vector<bool>* calls;
    explicit PauseRecorder(std::vector<bool>* out) : calls(out) {}
    void Play(std::uint64_t, const AudioClipRef&, bool, float) override {}
    void Stop(std::uint64_t) override {}
    void SetVolume(std::uint64_t, float) override {}
    void PlayOneShot(const AudioClipRef&, float) override {}
    void SetListenerVolume(float) override {}
    void SetPaused(bool paused) override { calls->push_back(paused); }
};

TEST(AppLifecycle, StatesFollowWhatThePlatformReports) {
    struct Case {
        const char* steps;  // b background, f foreground, l lose focus, g gain focus
        AppState expected;
        int visits;
    };
    const Case cases[] = {
        {"", AppState::Active, 0},
        {"b", AppState::Background, 1},
        {"bf", AppState::Active, 1},
        {"bbbf", AppState::Active, 1},  // repeated reports count once
        {"l", AppState::Inactive, 0},
        {"lb", AppState::Background, 1},
        {"lbf", AppState::Inactive, 1},  // back in front, still without focus
        {"lbfg", AppState::Active, 1},
        {"bgf", AppState::Active, 1},  // focus came back while away
        {"fff", AppState::Active, 0},  // foreground without a stay away is nothing
        {"bfbf", AppState::Active, 2},
    };
    for (const Case& c : cases) {
        AppLifecycle life;
        int entering = 0, entered = 0;
        life.enteringBackground.AddListener([&] { ++entering; });
        life.enteredForeground.AddListener([&] { ++entered; });
        for (const char* s = c.steps; *s; ++s) {
            switch (*s) {
                case 'b':
                    life.EnterBackground();
                    break;
                case 'f':
                    life.EnterForeground();
                    break;
                case 'l':
                    life.LoseFocus();
                    break;
                case 'g':
                    life.GainFocus();
                    break;
            }
        }
        EXPECT_EQ(life.state(), c.expected) << c.steps;
        EXPECT_EQ(life.backgroundVisits(), c.visits) << c.steps;
        EXPECT_EQ(entering, c.visits) << c.steps;
        EXPECT_EQ(entered, c.visits - (life.inBackground() ? 1 : 0)) << c.steps;
    }
}

TEST(AppLifecycle, AGraphicsRebuildIsAskedForOnceAfterALoss) {
    AppLifecycle life;
    int lost = 0;
    life.graphicsLost.AddListener([&] { ++lost; });
    EXPECT_FALSE(life.TakeGraphicsRebuild());
    life.EnterBackground();
    life.GraphicsContextLost();
    life.GraphicsContextLost();  // reported twice before the next frame: one rebuild
    life.EnterForeground();
    EXPECT_TRUE(life.TakeGraphicsRebuild());
    EXPECT_FALSE(life.TakeGraphicsRebuild());
    EXPECT_EQ(lost, 2);
}

TEST(AppLifecycle, TheRuntimeSavesTheProfileAndPausesTheSoundInTheBackground) {
    Runtime runtime;
    auto store = std::make_unique<DurableProfileStore>();
    DurableProfileStore& profile = *store;
    runtime.SetProfileStore(std::move(store));
    std::vector<bool> pauses;
    runtime.audio().SetDevice(std::make_unique<PauseRecorder>(&pauses));
    pauses.clear();  // the device is told the current state when it is set

    runtime.profile().SetFloat("Money", 42.5f);
    EXPECT_FALSE(profile.durable.HasKey("Money"));
    runtime.lifecycle().EnterBackground();
    EXPECT_FLOAT_EQ(profile.durable.GetFloat("Money"), 42.5f);
    EXPECT_TRUE(runtime.audio().paused());
    // The game goes on in the background: frames still run.
    runtime.RunSeconds(2.0);
    EXPECT_NEAR(runtime.time().time, 2.0, 1e-6);
    runtime.lifecycle().EnterForeground();
    EXPECT_FALSE(runtime.audio().paused());
    EXPECT_EQ(pauses, (std::vector<bool>{true, false}));
    EXPECT_EQ(profile.flushes, 1);

    // A device set while in the background starts paused.
    runtime.lifecycle().EnterBackground();
    std::vector<bool> later;
    runtime.audio().SetDevice(std::make_unique<PauseRecorder>(&later));
    EXPECT_EQ(later, (std::vector<bool>{true}));
}

}  // namespace
}  // namespace orv::test
