#pragma once
// The desktop client around one runtime: a window, SDL input into the runtime's input model,
// the 3D renderer and the UI drawer. Each frame pumps events, ticks the runtime with the real
// time that passed (its fixed step stays decoupled), draws, and presents.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop/DesktopOptions.hpp"
#include "platform/desktop/DesktopWindow.hpp"
#include "platform/desktop/SceneRenderer.hpp"
#include "platform/desktop/SdlInput.hpp"
#include "platform/desktop/UiDrawer.hpp"

namespace orv {

class Runtime;

class DesktopApp {
public:
    explicit DesktopApp(Runtime& runtime);
    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;
    ~DesktopApp();

    /// Opens the window and the drawing machinery and becomes the runtime's input source.
    [[nodiscard]] bool Open(const DesktopOptions& options);
    /// One frame of `seconds` real time; saves the frame as PNG when `screenshot` is given.
    void Frame(double seconds, const std::string* screenshot = nullptr);

    struct RunLimits {
        std::optional<long long> frames;   ///< stop after this many frames
        std::optional<double> seconds;     ///< stop after this much game time
        std::string screenshot;            ///< save the last frame here
        std::function<bool()> shouldStop;  ///< asked once a frame (a signal handler's flag)
        /// Asked once a frame: true makes this frame the last, saved to `screenshot`.
        std::function<bool()> lastFrameNow;
        /// Called after every frame (a report's recorder).
        std::function<void()> afterFrame;
    };
    /// Runs frames in real time until the runtime quits or a limit is reached; the exit code.
    int Run(const RunLimits& limits);

    /// Drops every GL object and makes them again in the window's current context: after the
    /// platform replaced the context (Android may, while the app is in the background). False,
    /// logged, when the renderer or the UI cannot start again.
    [[nodiscard]] bool RebuildGraphics();
    /// Where the device's safe area comes from (Android's display cutout); none on a desktop,
    /// where the "SafeArea" setting stands in for it.
    void SetDeviceSafeArea(std::function<SafeArea()> source) {
        deviceSafeArea_ = std::move(source);
    }

    SceneRenderer& renderer() { return *renderer_; }
    DesktopWindow& window() { return window_; }
    SdlInput& input() { return input_; }
    /// Also feeds input from `script` (a timed script) after the window's own events each
    /// frame; null for none. Not owned.
    void AddScriptedInput(InputSource* script) { both_.script = script; }
    /// The last screenshot attempt succeeded.
    bool screenshotSaved() const { return screenshotSaved_; }

private:
    void PumpEvents();
    void HandleLifecycle(const SDL_Event& e);
    void UpdateScreen();
    void ApplyCursorMode();

    Runtime& runtime_;
    DesktopOptions options_;
    DesktopWindow window_;
    SdlInput input_;
    struct BothInputs final : InputSource {
        SdlInput* window = nullptr;
        InputSource* script = nullptr;
        void Poll(Input& input, double now) override {
            if (window) window->Poll(input, now);
            if (script) script->Poll(input, now);
        }
    } both_;
    // Held by pointer: a lost graphics context makes them again.
    std::unique_ptr<SceneRenderer> renderer_;
    std::unique_ptr<UiDrawer> ui_;
    std::function<SafeArea()> deviceSafeArea_;
    bool open_ = false;
    bool locked_ = false;
    bool cursorShown_ = true;
    bool screenshotSaved_ = false;
    bool controllersStarted_ = false;
};

}  // namespace orv
