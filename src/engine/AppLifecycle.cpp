/*
 * Turns platform reports into an app state and events. The state is updated before an event is
 * raised, so handlers read the new one, and repeated background or foreground reports are ignored.
 */
#include "engine/AppLifecycle.hpp"

namespace orv {

void AppLifecycle::EnterBackground() {
    if (state_ == AppState::Background) return;
    state_ = AppState::Background;
    ++backgroundVisits_;
    enteringBackground.Invoke();
}

void AppLifecycle::EnterForeground() {
    if (state_ != AppState::Background) return;
    // Focus can change in the background, so the remembered flag picks the state.
    state_ = focused_ ? AppState::Active : AppState::Inactive;
    enteredForeground.Invoke();
}

void AppLifecycle::LoseFocus() {
    focused_ = false;
    if (state_ == AppState::Active) state_ = AppState::Inactive;
}

void AppLifecycle::GainFocus() {
    focused_ = true;
    if (state_ == AppState::Inactive) state_ = AppState::Active;
}

void AppLifecycle::GraphicsContextLost() {
    rebuildGraphics_ = true;
    graphicsLost.Invoke();
}

bool AppLifecycle::TakeGraphicsRebuild() {
    const bool rebuild = rebuildGraphics_;
    rebuildGraphics_ = false;
    return rebuild;
}

}  // namespace orv
