#pragma once
// Moves a focus over the controls of the screen with a game controller: the D-pad or the left
// stick moves it to the nearest control in that direction (or changes a slider's or list's
// value sideways), A presses what has the focus, B and Start go back as Escape does. It runs
// over the canvases that take input, keeps to a shown modal panel while there is one, and
// while a controller is connected always has a control focused, which the UI drawing
// outlines. Over the pilot's HUD with no menu open the controller flies instead.
#include <cstdint>
#include <vector>

#include "core/Math.hpp"

namespace orv {

class Component;
class GameObject;
class Input;
class Scene;

class UiNavigator {
public:
    /// Once a frame, after the scene's Update: reads the controller and acts on the controls.
    void Frame(Scene& scene, Input& input, double now);
    /// The serial of the focused control, or 0.
    std::uint64_t focused() const { return focused_; }
    /// Whether `control` has the focus and the focus is to be drawn.
    bool ShowsFocusOn(const Component& control) const;
    /// Whether the focus is drawn at all (a controller is connected and a menu is in use).
    bool focusShown() const { return shown_ && focused_ != 0; }

    struct Target {
        Component* control;
        Vec2 centre;  ///< reference-canvas pixels, origin bottom-left
    };
    /// The controls the focus can move over in `scene` now, and whether the controller flies
    /// the ship instead (`flying`).
    static std::vector<Target> Targets(Scene& scene, bool& flying);

private:
    enum class Move { None, Up, Down, Left, Right };
    Move ReadMove(const Input& input, double now);
    void Step(std::vector<Target>& targets, Move move);
    void Activate(Component& control);

    std::uint64_t focused_ = 0;
    bool shown_ = false;
    Move held_ = Move::None;
    double repeatAt_ = 0.0;
};

}  // namespace orv
