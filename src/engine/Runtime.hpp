#pragma once
// One running game instance (one peer, one device). It owns every service the game uses and
// the current scene, and advances them one frame at a time with time passed in, so several
// runtimes can share a process and a test can run thousands of steps in milliseconds.
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <vector>

#include "core/Log.hpp"
#include "core/Random.hpp"
#include "engine/AppLifecycle.hpp"
#include "engine/Event.hpp"
#include "engine/FrameMeter.hpp"
#include "engine/FrameSystem.hpp"
#include "engine/RoutineScheduler.hpp"
#include "engine/Scene.hpp"
#include "engine/Settings.hpp"
#include "engine/TemplateRegistry.hpp"
#include "engine/Time.hpp"
#include "engine/audio/AudioSystem.hpp"
#include "engine/input/Input.hpp"
#include "engine/store/ProfileStore.hpp"
#include "engine/ui/DisplayPreferences.hpp"
#include "engine/ui/ScreenMetrics.hpp"
#include "engine/ui/UiNavigator.hpp"

namespace orv {

struct RuntimeOptions {
    std::string name = "orvane";  ///< shown in log lines of several runtimes
    std::uint64_t seed = 0x5EED;
    Settings settings;  ///< "FixedStepHz" (default 50), "MaxFrameSeconds" (0.25)
    bool logToStderr = true;
    bool headless = true;
};

class Runtime {
public:
    explicit Runtime(RuntimeOptions options = {});
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    const std::string& name() const { return name_; }
    Log& log() { return log_; }
    Random& random() { return random_; }
    Input& input() { return input_; }
    Settings& settings() { return settings_; }
    /// The player's UI scale, colour palette and on-screen pad layout on this device.
    DisplayPreferences& display() { return display_; }
    /// The controller's focus over the screen's controls.
    UiNavigator& navigator() { return navigator_; }
    const Time& time() const { return time_; }
    /// How fast frames are drawn, as the platform's frame loop measures them.
    FrameMeter& frameMeter() { return frameMeter_; }
    const FrameMeter& frameMeter() const { return frameMeter_; }
    /// Sets the game-time multiplier (0 pauses game time; real time still advances).
    void SetTimeScale(float scale);
    AudioSystem& audio() { return audio_; }
    /// Foreground and background, as the platform reports them. On the way into the background
    /// the runtime saves the profile and pauses the sound; coming back it resumes the sound.
    AppLifecycle& lifecycle() { return lifecycle_; }
    /// The screen the interface is laid out on (size, density, safe area); the platform keeps it
    /// current, headless runs keep the default.
    ScreenMetrics& screen() { return screen_; }
    const ScreenMetrics& screen() const { return screen_; }
    TemplateRegistry& templates() { return templates_; }
    RoutineScheduler& routines() { return routines_; }

    ProfileStore& profile() { return *profile_; }
    void SetProfileStore(std::unique_ptr<ProfileStore> store);
    CredentialStore& credentials() { return *credentials_; }
    void SetCredentialStore(std::unique_ptr<CredentialStore> store);

    /// Where input comes from each frame (not owned); null for none.
    void SetInputSource(InputSource* source) { inputSource_ = source; }

    /// The loaded scene. There is always one (an empty scene before the first load).
    Scene& scene() { return *scene_; }
    /// Loads the scene with this build index at the end of the current frame; the old scene,
    /// its objects and their routines are dropped.
    void LoadScene(int buildIndex);
    /// Loads at once; for start-up and tests, never from inside a frame.
    bool LoadSceneNow(int buildIndex);
    /// The build index waiting to load at the end of this frame, or -1.
    int pendingSceneLoad() const { return pendingScene_; }
    Event<Scene&> sceneLoaded;
    Event<Scene&> sceneUnloading;

    /// Runs one frame of `frameSeconds` real seconds.
    void Tick(double frameSeconds);
    /// Runs frames of exactly one fixed step each until `steps` fixed steps have run.
    void RunSteps(std::uint64_t steps);
    /// Runs fixed-step frames covering `seconds` of game time.
    void RunSeconds(double seconds);

    /// Adds a runtime-wide system (not owned); remove it before it dies.
    void AddSystem(FrameSystem* system);
    void RemoveSystem(FrameSystem* system);

    /// Services by type, owned by the runtime and destroyed after the scene, newest first.
    template <class T>
    T& SetService(std::unique_ptr<T> service) {
        T& ref = *service;
        RemoveService<T>();
        services_.push_back({std::type_index(typeid(T)),
                             std::unique_ptr<void, void (*)(void*)>(
                                 service.release(), [](void* p) { delete static_cast<T*>(p); })});
        return ref;
    }
    template <class T>
    T* Service() const {
        for (const auto& s : services_) {
            if (s.type == std::type_index(typeid(T))) return static_cast<T*>(s.ptr.get());
        }
        return nullptr;
    }
    template <class T>
    void RemoveService() {
        std::erase_if(services_,
                      [](const ServiceEntry& s) { return s.type == std::type_index(typeid(T)); });
    }

    /// The game's version text ("0.1.0").
    static std::string ApplicationVersion();
    /// "Linux", "Windows", "macOS" or "Android".
    static std::string PlatformName();
    bool isHeadless() const { return headless_; }
    /// Asks the frame loop to end after this frame.
    void Quit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }

    /// Unique serial numbers for components and scenes.
    std::uint64_t NextSerial() { return ++lastSerial_; }

private:
    void RunFixedStep();
    void ForEachSystem(void (FrameSystem::*phase)(double), double arg);
    void SwapScene(int buildIndex);

    std::string name_;
    Log log_;
    Random random_;
    Settings settings_;
    Input input_;
    DisplayPreferences display_;
    UiNavigator navigator_;
    Time time_;
    FrameMeter frameMeter_;
    AudioSystem audio_;
    AppLifecycle lifecycle_;
    ScreenMetrics screen_;
    TemplateRegistry templates_;
    std::unique_ptr<ProfileStore> profile_;
    std::unique_ptr<CredentialStore> credentials_;
    InputSource* inputSource_ = nullptr;
    std::uint64_t lastSerial_ = 0;
    // Declared before the scene: components drop their routines while the scene dies.
    RoutineScheduler routines_;
    std::unique_ptr<Scene> scene_;
    struct ServiceEntry {
        std::type_index type;
        std::unique_ptr<void, void (*)(void*)> ptr;
    };
    std::vector<ServiceEntry> services_;
    std::vector<FrameSystem*> systems_;
    std::int64_t stepNanos_ = 20'000'000;
    std::int64_t maxFrameNanos_ = 250'000'000;
    std::int64_t accumulatorNanos_ = 0;
    int pendingScene_ = -1;
    bool headless_ = true;
    bool quitRequested_ = false;
};

}  // namespace orv
