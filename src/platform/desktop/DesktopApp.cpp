#include "platform/desktop/DesktopApp.hpp"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/Runtime.hpp"
#include "engine/render/MeshLibrary.hpp"

namespace orv {

// The drawers exist before the window has a context; Open calls their Init once it does.
DesktopApp::DesktopApp(Runtime& runtime)
    : runtime_(runtime),
      renderer_(std::make_unique<SceneRenderer>()),
      ui_(std::make_unique<UiDrawer>()) {}

// The runtime holds a pointer to the member `both_`, so it is unhooked before members die. They go
// in reverse order of declaration: UI and renderer first, while the window's context still exists.
DesktopApp::~DesktopApp() {
    runtime_.SetInputSource(nullptr);
    if (locked_) SDL_SetRelativeMouseMode(SDL_FALSE);
    input_.CloseControllers();
    if (controllersStarted_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool DesktopApp::Open(const DesktopOptions& options) {
    options_ = options;
    // On Android the loop keeps running in the background (nothing is drawn then), so the
    // battle's session stays alive while the player looks at another app.
    SDL_SetHint(SDL_HINT_ANDROID_BLOCK_ON_PAUSE, "0");
    if (!window_.Open(options, runtime_.log())) return false;
    if (!renderer_->Init(runtime_.log())) return false;
    if (!ui_->Init(window_.window(), window_.context(), runtime_.log(), options.uiFont)) {
        runtime_.log().Error("The UI could not start");
        return false;
    }
    SdlInput::Config config;
    config.mouseSensitivity = options.mouseSensitivity;
    // Assigned in place before the window size and safe area are passed on, since replacing it
    // later would drop them.
    input_ = SdlInput(config);
    // Controllers are optional: without the subsystem the game plays on keys and touch.
    controllersStarted_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!controllersStarted_)
        runtime_.log().Warning(std::string("Game controllers are unavailable: ") + SDL_GetError());
    DisplayPreferences& display = runtime_.display();
    display.defaultUiScale = window_.DefaultUiScale();
    // A scale the player chose survives; only an unchosen one follows the display.
    if (!display.uiScaleChosen) display.uiScale = display.defaultUiScale;
    int w = 0, h = 0;
    window_.WindowSize(w, h);
    input_.SetWindowSize(w, h);
    UpdateScreen();
    both_.window = &input_;
    runtime_.SetInputSource(&both_);
    open_ = true;
    return true;
}

// Works in the context current on this thread, so that must already be the replacement. Failure
// clears `open_`, after which Frame returns at once.
bool DesktopApp::RebuildGraphics() {
    runtime_.log().Console("The graphics context was replaced: rebuilding the renderer");
    // The old objects' names mean nothing in the new context; deleting them there is harmless.
    ui_.reset();
    renderer_.reset();
    window_.AdoptCurrentContext();
    renderer_ = std::make_unique<SceneRenderer>();
    ui_ = std::make_unique<UiDrawer>();
    if (!renderer_->Init(runtime_.log()) ||
        !ui_->Init(window_.window(), window_.context(), runtime_.log(), options_.uiFont)) {
        runtime_.log().Error(
            "The renderer could not start again after the graphics context was lost");
        open_ = false;
        return false;
    }
    return true;
}

// Minimizing or hiding the window counts as background just like the mobile events, so both stop
// drawing through the same state.
void DesktopApp::HandleLifecycle(const SDL_Event& e) {
    AppLifecycle& life = runtime_.lifecycle();
    switch (e.type) {
        case SDL_APP_WILLENTERBACKGROUND:
            life.EnterBackground();
            break;
        case SDL_APP_DIDENTERFOREGROUND:
            life.EnterForeground();
            break;
        case SDL_APP_TERMINATING:
            runtime_.Quit();
            break;
        case SDL_APP_LOWMEMORY:
            runtime_.log().Warning("The system is low on memory");
            break;
        case SDL_RENDER_DEVICE_RESET:
            // SDL made a new context after the old one was lost (Android).
            life.GraphicsContextLost();
            break;
        case SDL_WINDOWEVENT:
            // Only this window's events: SDL may still hold those of a window closed before.
            if (e.window.windowID != SDL_GetWindowID(window_.window())) break;
            switch (e.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED:
                case SDL_WINDOWEVENT_HIDDEN:
                    life.EnterBackground();
                    break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    life.EnterForeground();
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    life.LoseFocus();
                    break;
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    life.GainFocus();
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
}

// Each value falls through a chain: the setting first, then what the device reports, then a fixed
// fallback. The size is kept at 1 by 1 or more, even if the window reports 0.
void DesktopApp::UpdateScreen() {
    ScreenMetrics& screen = runtime_.screen();
    int w = 0, h = 0;
    window_.WindowSize(w, h);
    screen.size = {static_cast<float>(std::max(w, 1)), static_cast<float>(std::max(h, 1))};
    const Settings& settings = runtime_.settings();
    float dpi = static_cast<float>(settings.GetDouble("ScreenDpi", 0.0));
    // Written as a negation so that NaN also falls through to the display's own density.
    if (!(dpi > 0.0f)) {
        float ddpi = 0.0f;
        const int display = SDL_GetWindowDisplayIndex(window_.window());
        if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0 || !(ddpi > 0))
            ddpi = 96.0f;  // what desktops assume when the display does not say
        dpi = ddpi;
    }
    screen.dpi = dpi;
    if (auto setting = SafeArea::Parse(settings.Get("SafeArea")))
        screen.safeArea = *setting;
    else if (deviceSafeArea_)
        screen.safeArea = deviceSafeArea_();
    else
        screen.safeArea = {};
    input_.SetSafeArea(screen.safeArea);
}

// The lifecycle, the UI and the input queue are handed every event; none is swallowed here. Window
// size and screen metrics are read once after the queue is empty, so a burst of resize events
// costs one update.
void DesktopApp::PumpEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) runtime_.Quit();
        HandleLifecycle(e);
        // Key repeats are skipped, or holding F11 would flip the mode over and over.
        if (e.type == SDL_KEYDOWN && !e.key.repeat && e.key.keysym.scancode == SDL_SCANCODE_F11) {
            window_.ToggleFullscreen();
        }
        ui_->ProcessEvent(e);
        input_.Queue(e);
    }
    int w = 0, h = 0;
    window_.WindowSize(w, h);
    input_.SetWindowSize(w, h);
    UpdateScreen();
}

void DesktopApp::ApplyCursorMode() {
    const Input& in = runtime_.input();
    // A window without focus never holds the pointer: the player has gone to another window.
    // The game's request stands, so the capture returns with the focus.
    const bool focused = runtime_.lifecycle().focused() && !runtime_.lifecycle().inBackground();
    const bool lock = in.lockState == CursorLockMode::Locked && focused;
    if (lock != locked_) {
        if (SDL_SetRelativeMouseMode(lock ? SDL_TRUE : SDL_FALSE) != 0 && lock)
            runtime_.log().Warning(std::string("The cursor cannot be captured: ") + SDL_GetError());
        locked_ = lock;
        input_.SetPointerLocked(lock);
        runtime_.log().Console(lock ? "The cursor is captured for looking" : "The cursor is free");
    }
    const bool grab = in.lockState == CursorLockMode::Confined && focused;
    if (grab != grabbed_) {
        SDL_SetWindowGrab(window_.window(), grab ? SDL_TRUE : SDL_FALSE);
        grabbed_ = grab;
    }
    // The pointer a captured game hid shows again while another window has the focus.
    const bool show = !lock && (in.cursorVisible || in.lockState == CursorLockMode::Locked);
    if (show != cursorShown_) {
        SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
        cursorShown_ = show;
    }
}

void DesktopApp::Frame(double seconds, const std::string* screenshot) {
    if (!open_) return;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    // The work from here to the end of the present: what the netgraph and a report show.
    struct Measure {
        FrameMeter& meter;
        Clock::time_point start;
        ~Measure() {
            const auto end = Clock::now();
            meter.Record(std::chrono::duration<double>(start.time_since_epoch()).count(),
                         std::chrono::duration<double>(end - start).count());
        }
    } measure{runtime_.frameMeter(), start};
    PumpEvents();
    runtime_.Tick(seconds);
    ApplyCursorMode();
    // In the background the game goes on (the session stays alive) but there is no surface
    // to draw on.
    if (runtime_.lifecycle().inBackground()) return;
    if (runtime_.lifecycle().TakeGraphicsRebuild() && !RebuildGraphics()) return;
    int pw = 0, ph = 0, ww = 0, wh = 0;
    window_.DrawableSize(pw, ph);
    window_.WindowSize(ww, wh);
    const float pointScale = ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1.0f;
    renderer_->Render(runtime_.scene(), runtime_.Service<MeshLibrary>(), pw, ph, pointScale);
    ui_->Draw(runtime_.scene(), renderer_->view());
    if (screenshot && !screenshot->empty())
        screenshotSaved_ = window_.SaveScreenshot(*screenshot, runtime_.log());
    window_.Swap();
    ui_->ApplyPendingChanges();
}

int DesktopApp::Run(const RunLimits& limits) {
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    long long frames = 0;
    double dt = 1.0 / 60.0;  // the first frame
    while (!runtime_.quitRequested() && !(limits.shouldStop && limits.shouldStop())) {
        if (limits.seconds && runtime_.time().time >= *limits.seconds - 1e-9) break;
        const bool lastFrame = (limits.frames && frames + 1 >= *limits.frames) ||
                               (limits.lastFrameNow && limits.lastFrameNow());
        const auto frameStart = Clock::now();
        const std::string snapshot = limits.snapshotNow && !lastFrame ? limits.snapshotNow() : "";
        Frame(dt, lastFrame ? &limits.screenshot : snapshot.empty() ? nullptr : &snapshot);
        if (!snapshot.empty()) screenshotSaved_ = false;  // the last frame is still to be saved
        ++frames;
        if (limits.afterFrame) limits.afterFrame();
        if (lastFrame) break;
        if (runtime_.lifecycle().inBackground()) {
            // Nothing is drawn, so no vsync paces the loop: a fixed step's rest instead.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } else if (options_.maxFps > 0.0) {
            const auto budget = std::chrono::duration_cast<Clock::duration>(
                std::chrono::duration<double>(1.0 / options_.maxFps));
            std::this_thread::sleep_until(frameStart + budget);
        }
        const auto now = Clock::now();
        dt = std::chrono::duration<double>(now - last).count();
        last = now;
    }
    if ((limits.frames || limits.lastFrameNow) && !limits.screenshot.empty() && !screenshotSaved_)
        return 1;
    return 0;
}

}  // namespace orv
