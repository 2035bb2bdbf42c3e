#pragma once
// Builders for UI objects: each makes a child object with a RectTransform placed on the
// 2560×1080 reference canvas and the control's model, styled the game's way.
#include <string>
#include <vector>

#include "core/Math.hpp"

namespace orv {

class Button;
class Canvas;
class Camera;
class Dropdown;
class GameObject;
class Image;
class Panel;
class Scene;
class Slider;
class Text;

/// Where a rectangle sits in its parent: an anchor point (0-1 per axis), the pivot on the
/// rectangle that the anchor pins, an offset in pixels and a size.
struct UiPlace {
    Vec2 anchor{0.5f, 0.5f};
    Vec2 position{0.0f};
    Vec2 size{100.0f, 40.0f};
    Vec2 pivot{0.5f, 0.5f};

    /// A rectangle given by its corners in pixels from the parent's bottom-left.
    static UiPlace BottomLeftRect(float x0, float y0, float x1, float y1) {
        return {{0.0f, 0.0f}, {x0, y0}, {x1 - x0, y1 - y0}, {0.0f, 0.0f}};
    }
};

namespace ui {

/// A full-screen canvas with its event system, on the canvas's object or, with
/// `eventSystemChild`, on a child "EventSystem" that can be turned off alone.
GameObject& MakeCanvas(Scene& scene, const std::string& name, GameObject* parent,
                       Camera* camera = nullptr, bool eventSystemChild = false);
GameObject& MakeRect(Scene& scene, const std::string& name, GameObject& parent,
                     const UiPlace& place);
Text& MakeText(Scene& scene, const std::string& name, GameObject& parent, const UiPlace& place,
               const std::string& text, float fontSize = 32.0f);
Panel& MakePanel(Scene& scene, const std::string& name, GameObject& parent, const UiPlace& place,
                 Vec4 color);
/// A bar: a dark background with a filled image child, returned.
Image& MakeBar(Scene& scene, const std::string& name, GameObject& parent, const UiPlace& place,
               Vec4 fillColor);
Slider& MakeSlider(Scene& scene, const std::string& name, GameObject& parent, const UiPlace& place,
                   const std::string& label, float minValue, float maxValue, float value);
Dropdown& MakeDropdown(Scene& scene, const std::string& name, GameObject& parent,
                       const UiPlace& place, std::vector<std::string> options);
Button& MakeButton(Scene& scene, const std::string& name, GameObject& parent, const UiPlace& place,
                   const std::string& label);

}  // namespace ui
}  // namespace orv
