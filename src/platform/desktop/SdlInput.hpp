#pragma once
// Turns SDL events into the runtime's input model. Events are queued as they are pumped and
// applied at the start of the next frame (InputSource::Poll), so presses land in exactly one
// frame. Pointer and touch positions are given in the pixels of the UI reference canvas
// (2560×1080 by default) scaled from the window's safe area, origin bottom-left, so a fixed pixel
// region of the HUD covers the same part of the screen at any window size. Game controllers are
// opened as they are plugged in and closed as they go; all of them act as one pad.
#include <SDL.h>

#include <map>
#include <vector>

#include "engine/input/Input.hpp"
#include "engine/ui/ScreenMetrics.hpp"

namespace orv {

class SdlInput final : public InputSource {
public:
    struct Config {
        Vec2 referenceCanvas{2560.0f, 1080.0f};
        float mouseSensitivity = 0.1f;  ///< axis units per window pixel of mouse movement
        float scrollStep = 0.1f;        ///< "Mouse ScrollWheel" per wheel notch
    };
    explicit SdlInput(Config config);
    SdlInput() : SdlInput(Config{}) {}

    /// The window's size in SDL window coordinates (what mouse events are given in).
    void SetWindowSize(int width, int height);
    /// The screen's safe area in window coordinates: the canvas lies inside it, as drawn.
    void SetSafeArea(const SafeArea& safeArea) { safeArea_ = safeArea; }
    /// While locked the pointer rests at the canvas centre and only the axes move.
    void SetPointerLocked(bool locked) { locked_ = locked; }
    /// Queues an event for the next frame; events the game does not read are ignored.
    void Queue(const SDL_Event& event);
    void Poll(Input& input, double now) override;

    /// A window position (top-left origin) in reference-canvas pixels (bottom-left origin).
    Vec2 ToCanvas(float windowX, float windowY) const;
    /// A touch position (0..1 of the window, top-left origin) in reference-canvas pixels.
    Vec2 TouchToCanvas(float x, float y) const;
    /// Closes every open controller (before the controller subsystem stops).
    void CloseControllers();
    /// The pad button for an SDL controller button, or PadButton::None.
    static PadButton PadButtonFromSdl(Uint8 button);
    /// A controller axis in the input model's range: sticks -1..1 with up positive,
    /// triggers 0..1.
    static void PadAxisFromSdl(Uint8 axis, Sint16 value, PadAxis& out, float& position);
    /// The game key for an SDL scancode, or Key::None.
    static Key KeyFromScancode(SDL_Scancode code);
    /// The game's button number (0 left, 1 right, 2 middle, 3-4 extra) or -1.
    static int ButtonFromSdl(Uint8 button);

private:
    void Apply(Input& input, const SDL_Event& e);
    int FingerIndex(SDL_FingerID id, bool create);

    Config config_;
    Vec2 window_{1280.0f, 720.0f};
    SafeArea safeArea_;
    bool locked_ = false;
    std::vector<SDL_Event> queue_;
    std::map<SDL_FingerID, int> fingers_;
    std::map<SDL_JoystickID, SDL_GameController*> controllers_;
};

}  // namespace orv
