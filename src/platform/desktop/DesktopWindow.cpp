/*
 * Opens an SDL window with an OpenGL or OpenGL ES context, then serves the frame loop with sizes,
 * buffer swaps, vsync, fullscreen and PNG capture. Open comes first: it records the API, lets
 * Create fill the window, context and sample count, and checks what the driver really gave.
 * Capture reads the back buffer, so it belongs between drawing and Swap. The context can be
 * exchanged while the window lives on, after which GL objects must be made again.
 */
#include "platform/desktop/DesktopWindow.hpp"

#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Log.hpp"
#include "engine/ui/DisplayPreferences.hpp"
#include "platform/desktop/GraphicsApi.hpp"

namespace orv {

// Teardown runs in reverse order of creation: context, window, then the subsystems. An owner's GL
// objects have to go before this runs, while their context still exists; DesktopApp gets that by
// declaring its renderer and UI after the window.
DesktopWindow::~DesktopWindow() {
    if (context_) SDL_GL_DeleteContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    // The last SDL user also lets SDL free what it keeps for the process (D-Bus and the like).
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
}

// Starts SDL video briefly to see which driver it picks. A driver without a screen counts as real
// only if SDL_VIDEODRIVER names it: "dummy" picked by SDL itself gives false, "dummy" asked for
// gives true.
bool DesktopWindow::RealDisplayAvailable(std::string& why) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        why = SDL_GetError();
        if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
        return false;
    }
    const char* current = SDL_GetCurrentVideoDriver();
    // Copied, because the name is still needed after the checks and SDL's pointer should not be
    // relied on once video stops.
    const std::string driver = current ? current : "";
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    const bool standIn = driver == "offscreen" || driver == "dummy" || driver == "evdev";
    const bool real = !driver.empty() && (!standIn || (asked && driver == asked));
    if (!real) why = "SDL found no display, only its \"" + driver + "\" driver";
    // SDL counts subsystem starts, so this undoes only the probe's own; SDL_Quit follows only when
    // nothing else is running.
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    return real;
}

bool DesktopWindow::Open(const DesktopOptions& options, Log& log) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        log.Error(std::string("No display for a window: ") + SDL_GetError());
        return false;
    }
    // Set as soon as the start succeeds, so the destructor balances it even if a later step here
    // fails.
    videoStarted_ = true;
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    const bool es = options.graphicsApi == GraphicsApi::Gles3;
    api_ = options.graphicsApi;
    // These attributes must be set before Create, since SDL reads them when it makes the window
    // and the context.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK,
                        es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, es ? 0 : SDL_GL_CONTEXT_FORWARD_COMPATIBLE_FLAG);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    // The shipped default multisamples on a graphics processor but not on a software
    // rasteriser, where 2 or 4 samples cost about 1.4-2.2 times the frame.
    const bool automatic = options.antialiasing < 0;
    const int wantedSamples = automatic ? kAutoAntialiasingSamples : options.antialiasing;
    const std::string wanted = es ? "OpenGL ES 3.0" : "OpenGL 3.3 core";
    // The renderer's name is known only once a context exists, so a software rasteriser is found
    // after the fact. With automatic antialiasing on llvmpipe, pass one gets 4 samples and is
    // thrown away, and pass two asks for 0 and stops. A count the player chose is kept on any
    // renderer.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!Create(options, flags, attempt == 0 ? wantedSamples : 0)) break;
        if (!automatic || samples_ == 0 || !IsSoftwareRenderer()) break;
        log.Console(
            "A software rasteriser: antialiasing off by default (the setting "
            "Antialiasing turns it on)");
        SDL_GL_DeleteContext(context_);
        SDL_DestroyWindow(window_);
        // Cleared so that Create starts from null, and so a failed second pass is seen below and
        // not freed again by the destructor.
        context_ = nullptr;
        window_ = nullptr;
    }
    if (!context_) {
        log.Error("No " + wanted + " context: " + SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(window_, context_);
    // A driver may hand out another flavour or an older version than asked: check both.
    const int version = epoxy_gl_version();
    // Versions are ten times the major number plus the minor, so 3.3 reads as 33 and ES 3.0 as 30.
    if (CurrentGraphicsApi() != api_ || version < (es ? 30 : 33)) {
        log.Error(wanted + " is needed; this driver offers " +
                  (epoxy_is_desktop_gl() ? "OpenGL " : "OpenGL ES ") +
                  std::to_string(version / 10) + "." + std::to_string(version % 10));
        return false;
    }
    SetVSync(options.vsync);
    // ES multisamples whenever the surface has samples; desktop GL needs the switch.
    if (samples_ > 0 && !es) glEnable(GL_MULTISAMPLE);
    // ES names itself in its version text ("OpenGL ES 3.2 Mesa …"); desktop GL does not.
    log.Console(std::string(es ? "" : "OpenGL ") +
                reinterpret_cast<const char*>(glGetString(GL_VERSION)) + " on " +
                reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
    return true;
}

// Needs a null context on entry, because a non-null one is what signals success. The window is
// remade along with the sample count, since its pixel format is fixed at creation. On failure no
// window is left behind.
bool DesktopWindow::Create(const DesktopOptions& options, Uint32 flags, int samples) {
    // Multisampled if it can be, else without samples.
    for (int tried : {samples, 0}) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, tried > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, tried);
        window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, options.width, options.height, flags);
        if (window_) context_ = SDL_GL_CreateContext(window_);
        if (context_) {
            samples_ = tried;
            return true;
        }
        if (window_) SDL_DestroyWindow(window_);
        window_ = nullptr;
        // When 0 samples were asked for, the list is {0, 0}; this avoids trying the same thing
        // twice.
        if (tried == 0) break;
    }
    return false;
}

// Makes the context current first, as glGetString needs one. A missing name counts as hardware.
bool DesktopWindow::IsSoftwareRenderer() const {
    SDL_GL_MakeCurrent(window_, context_);
    const auto* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    const std::string name = renderer ? renderer : "";
    for (const char* software : {"llvmpipe", "softpipe", "SwiftShader", "swrast"})
        if (name.find(software) != std::string::npos) return true;
    return false;
}

void DesktopWindow::WindowSize(int& w, int& h) const {
    SDL_GetWindowSize(window_, &w, &h);
}

// Pixels, not window points: on a display scaled by two, a 1280-point width gives 2560 here.
void DesktopWindow::DrawableSize(int& w, int& h) const {
    SDL_GL_GetDrawableSize(window_, &w, &h);
}

// Takes over the context SDL has already made current, so later calls and the destructor use that
// one. With none current, the old handle stays.
void DesktopWindow::AdoptCurrentContext() {
    if (SDL_GLContext current = SDL_GL_GetCurrentContext()) context_ = current;
}

// The old context's GL objects are lost, so the caller must build them again. On failure the
// handle is null while the window remains.
bool DesktopWindow::ReplaceContext(Log& log) {
    if (context_) SDL_GL_DeleteContext(context_);
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        log.Error(std::string("No new OpenGL context: ") + SDL_GetError());
        return false;
    }
    return SDL_GL_MakeCurrent(window_, context_) == 0;
}

void DesktopWindow::ToggleFullscreen() {
    // The desktop fullscreen flag includes SDL's plain fullscreen bit, so a non-zero result covers
    // both modes.
    const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void DesktopWindow::SetVSync(bool on) {
    // Adaptive vsync first, where the driver has it; plain vsync otherwise.
    if (on && SDL_GL_SetSwapInterval(-1) == 0) return;
    // Reached with vsync on only when the driver refused the adaptive interval of -1.
    SDL_GL_SetSwapInterval(on ? 1 : 0);
}

void DesktopWindow::Swap() {
    SDL_GL_SwapWindow(window_);
}

// Call after drawing and before Swap, since the back buffer's content is undefined once presented.
bool DesktopWindow::SaveScreenshot(const std::string& path, Log& log) const {
    int w = 0, h = 0;
    DrawableSize(w, h);
    if (w <= 0 || h <= 0) return false;
    // RGBA bytes are the one read-back format every ES 3.0 driver must offer.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                                      4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL rows run bottom to top; PNG rows top to bottom. Alpha is dropped.
    const std::size_t row = static_cast<std::size_t>(w) * 3;
    std::vector<unsigned char> flipped(static_cast<std::size_t>(h) * row);
    for (int y = 0; y < h; ++y) {
        // For a height of 720, output row 0 is read from GL row 719.
        const unsigned char* from = &pixels[static_cast<std::size_t>(h - 1 - y) * w * 4];
        unsigned char* to = &flipped[static_cast<std::size_t>(y) * row];
        for (int x = 0; x < w; ++x, from += 4, to += 3) std::memcpy(to, from, 3);
    }
    if (!stbi_write_png(path.c_str(), w, h, 3, flipped.data(), static_cast<int>(row))) {
        log.Error("Screenshot could not be written to \"" + path + "\"");
        return false;
    }
    log.Console("Screenshot saved to " + path);
    return true;
}

float DesktopWindow::DefaultUiScale() const {
    if (!window_) return 1.0f;
    float ddpi = 0.0f;
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) != 0 || !(ddpi > 0.0f))
        return 1.0f;
    // 96 DPI is scale 1, so 144 DPI gives 1.5 before clamping.
    return DisplayPreferences::ClampUiScale(ddpi / 96.0f);
}

}  // namespace orv
