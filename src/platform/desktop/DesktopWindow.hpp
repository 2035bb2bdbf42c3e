#pragma once
// The SDL2 window with its OpenGL context (through libepoxy): OpenGL 3.3 core or OpenGL ES 3.0
// as the options ask; resizable, high-DPI aware, fullscreen on request, vsync as asked.
#include <SDL.h>

#include <string>

#include "platform/desktop/DesktopOptions.hpp"

namespace orv {

class Log;

class DesktopWindow {
public:
    DesktopWindow() = default;
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;
    ~DesktopWindow();

    /// True when SDL finds a real display (not only its offscreen or dummy driver, unless
    /// SDL_VIDEODRIVER asks for one); otherwise false with the reason in `why`.
    static bool RealDisplayAvailable(std::string& why);
    /// Opens the window; false (with the reason logged) when there is no display or the driver
    /// does not offer the asked API.
    [[nodiscard]] bool Open(const DesktopOptions& options, Log& log);
    SDL_Window* window() const { return window_; }
    SDL_GLContext context() const { return context_; }
    GraphicsApi api() const { return api_; }
    /// The multisample count the window got (0: none).
    int antialiasing() const { return samples_; }
    /// Size in window points (what mouse events use).
    void WindowSize(int& w, int& h) const;
    /// The UI scale the window's display suggests: its density over 96 dots per inch, in the
    /// UI scale's range; 1 when the display does not say.
    float DefaultUiScale() const;
    /// Size in framebuffer pixels (larger on high-DPI screens).
    void DrawableSize(int& w, int& h) const;
    /// Takes the context current on this thread as the window's (SDL made a new one after a
    /// loss).
    void AdoptCurrentContext();
    /// Throws the context away and makes a fresh one, as a phone may do behind the app's back;
    /// every GL object is gone afterwards. False when no new context could be made.
    [[nodiscard]] bool ReplaceContext(Log& log);
    void ToggleFullscreen();
    void SetVSync(bool on);
    void Swap();
    /// Writes the back buffer to a PNG file; call after drawing, before Swap.
    [[nodiscard]] bool SaveScreenshot(const std::string& path, Log& log) const;

private:
    /// Makes the window and its context with `samples` (or, failing that, none).
    bool Create(const DesktopOptions& options, Uint32 flags, int samples);
    bool IsSoftwareRenderer() const;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    bool videoStarted_ = false;
    GraphicsApi api_ = GraphicsApi::Gl33;
    int samples_ = 0;
};

}  // namespace orv
