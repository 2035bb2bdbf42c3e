/*
 * Creates UI objects in a scene: a builder makes an object under the given parent, gives it a
 * RectTransform, adds the control and returns a reference that the caller can adjust further. The
 * control builders all go through MakeRect, so a UiPlace means the same for each of them. Bars and
 * sliders nest further objects inside that rectangle and return the inner control, not the outer
 * object. No state is kept between calls.
 */
#include "content/ui/UiFactory.hpp"

#include "engine/Scene.hpp"
#include "engine/render/Camera.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"
#include "engine/ui/Text.hpp"

namespace orv::ui {

GameObject& MakeCanvas(Scene& scene, const std::string& name, GameObject* parent, Camera* camera,
                       bool eventSystemChild) {
    GameObject& obj = scene.CreateObject(name, parent);
    Canvas& canvas = obj.AddComponent<Canvas>();
    // Without a camera the canvas keeps its default render mode.
    if (camera) {
        canvas.renderMode = CanvasRenderMode::ScreenSpaceCamera;
        canvas.worldCamera = camera;
    }
    obj.AddComponent<RectTransform>().Stretch();
    if (eventSystemChild)
        scene.CreateObject("EventSystem", &obj).AddComponent<EventSystem>();
    else
        obj.AddComponent<EventSystem>();
    return obj;
}

GameObject& MakeRect(Scene& scene, const std::string& name, GameObject& parent,
                     const UiPlace& place) {
    GameObject& obj = scene.CreateObject(name, &parent);
    obj.AddComponent<RectTransform>().Place(place.anchor, place.position, place.size, place.pivot);
    return obj;
}

Text& MakeText(Scene& scene, const std::string& name, GameObject& parent, const UiPlace& place,
               const std::string& text, float fontSize) {
    Text& t = MakeRect(scene, name, parent, place).AddComponent<Text>();
    t.text = text;
    t.fontSize = fontSize;
    return t;
}

Panel& MakePanel(Scene& scene, const std::string& name, GameObject& parent, const UiPlace& place,
                 Vec4 color) {
    Panel& p = MakeRect(scene, name, parent, place).AddComponent<Panel>();
    p.color = color;
    return p;
}

Image& MakeBar(Scene& scene, const std::string& name, GameObject& parent, const UiPlace& place,
               Vec4 fillColor) {
    // The background takes the caller's place and the fill becomes its child, so moving or hiding
    // the whole bar means going to the parent of the returned image.
    GameObject& back = MakeRect(scene, name, parent, place);
    back.AddComponent<Panel>().color = Vec4(0.05f, 0.05f, 0.08f, 0.8f);
    GameObject& fillObj = scene.CreateObject(name + "Fill", &back);
    fillObj.AddComponent<RectTransform>().Stretch(3.0f);
    Image& fill = fillObj.AddComponent<Image>();
    fill.color = fillColor;
    // No fill level is set here; the bar starts with the Image default.
    fill.filled = true;
    fill.fillMethod = FillMethod::Horizontal;
    return fill;
}

// Splits the row by width: the label gets 40% on the left and the track 58% on the right, which
// leaves a 2% gap. A row 500 wide gives 200 for the label, 290 for the track and 10 between them.
// The returned Slider sits on the track, so its game object is not the row.
Slider& MakeSlider(Scene& scene, const std::string& name, GameObject& parent, const UiPlace& place,
                   const std::string& label, float minValue, float maxValue, float value) {
    GameObject& row = MakeRect(scene, name, parent, place);
    // The braces follow UiPlace's field order: anchor, position, size, pivot. Anchor and pivot
    // share the left-middle point, which pins the label to the row's left edge.
    MakeText(scene, name + "Label", row,
             {{0.0f, 0.5f}, {0.0f, 0.0f}, {place.size.x * 0.4f, place.size.y}, {0.0f, 0.5f}}, label,
             30.0f)
        .alignment = TextAlignment::MiddleLeft;
    GameObject& track =
        MakeRect(scene, name + "Track", row,
                 {{1.0f, 0.5f}, {0.0f, 0.0f}, {place.size.x * 0.58f, place.size.y}, {1.0f, 0.5f}});
    Slider& s = track.AddComponent<Slider>();
    s.minValue = minValue;
    s.maxValue = maxValue;
    // Set after the range, so the call runs with the final bounds in place.
    s.SetValueWithoutNotify(value);
    return s;
}

Dropdown& MakeDropdown(Scene& scene, const std::string& name, GameObject& parent,
                       const UiPlace& place, std::vector<std::string> options) {
    Dropdown& d = MakeRect(scene, name, parent, place).AddComponent<Dropdown>();
    // Taken by value and moved in, so a temporary list is not copied.
    d.options = std::move(options);
    return d;
}

Button& MakeButton(Scene& scene, const std::string& name, GameObject& parent, const UiPlace& place,
                   const std::string& label) {
    Button& b = MakeRect(scene, name, parent, place).AddComponent<Button>();
    b.label = label;
    return b;
}

}  // namespace orv::ui
