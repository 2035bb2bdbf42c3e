/*
 * Turns stored settings into window options: the struct's own defaults serve as fallbacks, and
 * numbers outside a range are pulled to its nearest bound, so a WindowWidth of 100 gives 320.
 */
#include "platform/desktop/DesktopOptions.hpp"

#include <algorithm>

#include "engine/Settings.hpp"

namespace orv {

DesktopOptions DesktopOptions::FromSettings(const Settings& s) {
    DesktopOptions o;
    o.width = static_cast<int>(std::clamp(s.GetInt("WindowWidth", o.width), 320LL, 16384LL));
    o.height = static_cast<int>(std::clamp(s.GetInt("WindowHeight", o.height), 200LL, 16384LL));
    o.fullscreen = s.GetBool("Fullscreen", o.fullscreen);
    o.vsync = s.GetBool("VSync", o.vsync);
    o.maxFps = std::clamp(s.GetDouble("MaxFps", o.maxFps), 0.0, 1000.0);
    // Read only when present, so -1, meaning automatic, survives; a stored -1 becomes 0, which is
    // off.
    if (s.Has("Antialiasing"))
        o.antialiasing = static_cast<int>(std::clamp(s.GetInt("Antialiasing", 0), 0LL, 16LL));
    o.mouseSensitivity = static_cast<float>(
        std::clamp(s.GetDouble("MouseSensitivity", o.mouseSensitivity), 0.0, 100.0));
    o.uiFont = s.Get("UiFont");
    if (auto api = ParseGraphicsApi(s.Get("GraphicsApi"))) o.graphicsApi = *api;
    return o;
}

}  // namespace orv
