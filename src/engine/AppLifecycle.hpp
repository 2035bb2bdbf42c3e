#pragma once
// Where the app stands with the operating system: shown and focused, shown without focus, or in
// the background (another app in front, the phone locked, the window minimised). The platform
// reports the changes; the runtime and the game react through the events: the profile is saved
// and the sound stops on the way into the background, and the renderer rebuilds its graphics
// objects when the platform says the graphics context was lost meanwhile.
#include "engine/Event.hpp"

namespace orv {

enum class AppState { Active, Inactive, Background };

class AppLifecycle {
public:
    AppState state() const { return state_; }
    bool inBackground() const { return state_ == AppState::Background; }
    /// The window has the keyboard and the pointer (desktop); false while another has them.
    bool focused() const { return focused_; }

    /// The app is about to go to the background (Android's onPause, a minimised window).
    /// Raises `enteringBackground` once per stay in the background.
    void EnterBackground();
    /// The app is in front again. Raises `enteredForeground` after a stay in the background.
    void EnterForeground();
    /// Focus moved to another window (desktop); the app is still shown.
    void LoseFocus();
    void GainFocus();
    /// The platform found the graphics context gone (Android may drop it in the background):
    /// every GL object must be made again before the next frame is drawn.
    void GraphicsContextLost();
    /// True once after a loss: the renderer rebuilds and clears it.
    bool TakeGraphicsRebuild();
    /// How often the app has been in the background; for logs and tests.
    int backgroundVisits() const { return backgroundVisits_; }

    Event<> enteringBackground;
    Event<> enteredForeground;
    Event<> graphicsLost;

private:
    AppState state_ = AppState::Active;
    bool focused_ = true;
    bool rebuildGraphics_ = false;
    int backgroundVisits_ = 0;
};

}  // namespace orv
