#pragma once
#include <string>

#include "platform/desktop/GraphicsApi.hpp"

namespace orv {

class Settings;

/// The multisample count the window takes when the player has not chosen one.
inline constexpr int kAutoAntialiasingSamples = 4;

/// How the desktop window runs; read from the runtime's settings.
struct DesktopOptions {
    int width = 1280;         ///< "WindowWidth", window points
    int height = 720;         ///< "WindowHeight"
    bool fullscreen = false;  ///< "Fullscreen" (F11 toggles)
    bool vsync = true;        ///< "VSync"
    double maxFps = 0.0;      ///< "MaxFps", 0 for no cap beyond vsync
    /// "Antialiasing", multisample count (0 off); absent (-1): kAutoAntialiasingSamples on a
    /// graphics processor, none on a software rasteriser
    int antialiasing = -1;
    float mouseSensitivity = 0.1f;  ///< "MouseSensitivity", axis units per pixel
    std::string uiFont;             ///< "UiFont", a TTF file; empty for the built-in choice
    /// "GraphicsApi": "gl33" (desktop OpenGL 3.3 core) or "gles3" (OpenGL ES 3.0)
    GraphicsApi graphicsApi = DefaultGraphicsApi();
    std::string title = "Orvane";

    /// The options from settings, defaults where absent or out of range.
    static DesktopOptions FromSettings(const Settings& settings);
};

}  // namespace orv
