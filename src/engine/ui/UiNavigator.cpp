/*
 * Turns controller input into focus moves and control actions on the scene's screen canvases. Each
 * Frame gathers the targets anew, makes sure the focused serial is among them, lets ReadMove
 * produce at most one move for Step to apply, and then passes the focused control to Activate if A
 * was pressed. Only the serial, the shown flag and the repeat state last between frames. Targets
 * also settles whether the controller serves a menu or flight, and Frame tells Input through the
 * pad menu mode.
 */
#include "engine/ui/UiNavigator.hpp"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/input/Input.hpp"
#include "engine/ui/Canvas.hpp"
#include "engine/ui/Controls.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/RectTransform.hpp"

namespace orv {

namespace {
// Both are in the unit of the `now` given to Frame: the pause before the first repeat, then the
// gap between repeats.
constexpr double kFirstRepeat = 0.45, kRepeat = 0.15;
constexpr float kStickMove = 0.6f;
constexpr float kInLine = 30.0f;  // reference pixels between centres still in one row

bool Focusable(Component& c) {
    if (!c.enabled() || c.IsDestroying()) return false;
    if (auto* b = dynamic_cast<Button*>(&c)) return b->interactable;
    if (auto* s = dynamic_cast<Slider*>(&c)) return s->interactable;
    if (auto* t = dynamic_cast<Toggle*>(&c)) return t->interactable;
    // A list without options has nothing to pick, so the focus passes over it.
    if (auto* d = dynamic_cast<Dropdown*>(&c)) return d->interactable && !d->options.empty();
    if (auto* f = dynamic_cast<InputField*>(&c)) return f->interactable;
    return false;
}

// An event system outside any canvas serves them all; one inside a canvas serves only canvases
// under the same root object. Without an event system no canvas takes input.
bool ReceivesInput(Scene& scene, Canvas& canvas) {
    const Transform& root = canvas.transform().root();
    for (EventSystem* es : scene.FindObjectsOfType<EventSystem>()) {
        if (!es->gameObject().GetComponentInParent<Canvas>()) return true;
        if (&es->transform().root() == &root) return true;
    }
    return false;
}

// The last shown modal panel in the tree under `object`, as the drawing finds it.
GameObject* FindModal(GameObject& object) {
    if (!object.activeSelf() || object.IsDestroying()) return nullptr;
    GameObject* found = nullptr;
    if (const Panel* p = object.GetComponent<Panel>(); p && p->modal && p->enabled())
        found = &object;
    // Later finds replace earlier ones, so a nested panel wins over the one around it and a later
    // sibling over an earlier one.
    for (Transform* child : object.transform().children())
        if (GameObject* inner = FindModal(child->gameObject())) found = inner;
    return found;
}

void Collect(GameObject& object, Vec4 parent, std::vector<UiNavigator::Target>& out) {
    if (!object.activeSelf() || object.IsDestroying()) return;
    const RectTransform* rt = object.GetComponent<RectTransform>();
    // An object without a RectTransform hands its parent's rectangle on to its children unchanged.
    const Vec4 r = rt ? rt->RectIn(parent) : parent;
    for (const auto& owned : object.components()) {
        if (Focusable(*owned)) out.push_back({owned.get(), {r.x + r.z * 0.5f, r.y + r.w * 0.5f}});
    }
    for (Transform* child : object.transform().children()) Collect(child->gameObject(), r, out);
}

// The rectangle of `object` under its canvas (the root, which covers the reference canvas).
Vec4 RectOf(const GameObject& object, Vec2 reference) {
    std::vector<const RectTransform*> chain;
    for (const Transform* t = &object.transform(); t; t = t->parent())
        chain.push_back(t->gameObject().GetComponent<RectTransform>());
    Vec4 r{0.0f, 0.0f, reference.x, reference.y};
    // The last entry is the root, and the loop starts just below it. For the root itself the loop
    // does not run and the whole canvas is returned.
    for (std::size_t i = chain.size() - 1; i-- > 0;)
        if (chain[i]) r = chain[i]->RectIn(r);
    return r;
}
}  // namespace

std::vector<UiNavigator::Target> UiNavigator::Targets(Scene& scene, bool& flying) {
    std::vector<Canvas*> canvases;
    for (Canvas* c : scene.FindObjectsOfType<Canvas>()) {
        const Transform* parent = c->transform().parent();
        // A nested canvas is covered when Collect walks the outer one, so only outermost canvases
        // are listed.
        if (parent && parent->gameObject().GetComponentInParent<Canvas>()) continue;
        if (c->renderMode == CanvasRenderMode::WorldSpace || !ReceivesInput(scene, *c)) continue;
        canvases.push_back(c);
    }
    // The stable sort keeps canvases of equal sortingOrder in the order the scene returned them.
    std::stable_sort(canvases.begin(), canvases.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortingOrder > b->sortingOrder;  // front first
    });
    std::vector<Target> targets;
    flying = false;
    // A shown modal panel has every control there is to reach.
    for (Canvas* c : canvases) {
        // Every canvas is searched for a modal panel before padFlight is looked at, so an open
        // panel takes the controller away from flight, even from a canvas further back.
        if (GameObject* modal = FindModal(c->gameObject())) {
            const Transform* parent = modal->transform().parent();
            // Collect applies the panel's own RectTransform, so it needs the rectangle of the
            // panel's parent here.
            Collect(*modal,
                    parent ? RectOf(parent->gameObject(), c->referenceResolution)
                           : Vec4(0.0f, 0.0f, c->referenceResolution.x, c->referenceResolution.y),
                    targets);
            return targets;
        }
    }
    for (Canvas* c : canvases) {
        if (c->padFlight) {
            flying = true;
            return {};
        }
    }
    // Otherwise the frontmost canvas with controls (a film's Skip over the login page).
    for (Canvas* c : canvases) {
        Collect(c->gameObject(), {0.0f, 0.0f, c->referenceResolution.x, c->referenceResolution.y},
                targets);
        if (!targets.empty()) return targets;
    }
    return targets;
}

bool UiNavigator::ShowsFocusOn(const Component& control) const {
    return focusShown() && control.serial() == focused_;
}

UiNavigator::Move UiNavigator::ReadMove(const Input& input, double now) {
    if (input.GetPadButtonDown(PadButton::DpadUp)) return Move::Up;
    if (input.GetPadButtonDown(PadButton::DpadDown)) return Move::Down;
    if (input.GetPadButtonDown(PadButton::DpadLeft)) return Move::Left;
    if (input.GetPadButtonDown(PadButton::DpadRight)) return Move::Right;
    // A held stick or D-pad moves again after a pause, then steadily.
    Move held = Move::None;
    const float x = input.GetPadAxis(PadAxis::LeftX), y = input.GetPadAxis(PadAxis::LeftY);
    // Up and Down are tested first, so a diagonal push with x = 0.8 and y = 0.7 counts as Up.
    if (input.GetPadButton(PadButton::DpadUp) || y > kStickMove)
        held = Move::Up;
    else if (input.GetPadButton(PadButton::DpadDown) || y < -kStickMove)
        held = Move::Down;
    else if (input.GetPadButton(PadButton::DpadLeft) || x < -kStickMove)
        held = Move::Left;
    else if (input.GetPadButton(PadButton::DpadRight) || x > kStickMove)
        held = Move::Right;
    const bool dpad =
        input.GetPadButton(PadButton::DpadUp) || input.GetPadButton(PadButton::DpadDown) ||
        input.GetPadButton(PadButton::DpadLeft) || input.GetPadButton(PadButton::DpadRight);
    if (held == Move::None) {
        // Forgetting the direction lets the next push the same way move at once instead of waiting
        // for the repeat.
        held_ = Move::None;
        return Move::None;
    }
    // A stick has no press event, so its first move is made here: pushed at 10.0, it moves then,
    // and again no earlier than 10.45 and 10.60. For the D-pad this only starts the clock.
    if (held != held_) {
        held_ = held;
        repeatAt_ = now + kFirstRepeat;
        return dpad ? Move::None : held;  // a D-pad press moved already
    }
    if (now >= repeatAt_) {
        // Counted from `now` rather than from the missed time, so a long frame does not cause a
        // burst of moves.
        repeatAt_ = now + kRepeat;
        return held;
    }
    return Move::None;
}

void UiNavigator::Frame(Scene& scene, Input& input, double now) {
    if (input.padsConnected() == 0) {
        // Nothing to navigate with: the scene is not searched (a runtime may hold many ships).
        focused_ = 0;
        shown_ = false;
        held_ = Move::None;
        input.SetPadMenuMode(false);
        return;
    }
    bool flying = false;
    std::vector<Target> targets = Targets(scene, flying);
    input.SetPadMenuMode(!flying && !targets.empty());
    shown_ = !targets.empty();
    if (targets.empty()) {
        focused_ = 0;
        held_ = Move::None;
        return;
    }
    // Focus is held as a serial, not a pointer, so a control that was destroyed or disabled since
    // the last frame is simply not found and another is chosen.
    auto current = std::find_if(targets.begin(), targets.end(),
                                [&](const Target& t) { return t.control->serial() == focused_; });
    if (current == targets.end()) {
        // The top-left control, or a text field that already has the keyboard.
        auto best =
            std::min_element(targets.begin(), targets.end(), [](const Target& a, const Target& b) {
                // The origin is at the bottom, so a larger y is higher up. Heights within one
                // pixel count as level, and then the smaller x wins.
                if (std::abs(a.centre.y - b.centre.y) > 1.0f) return a.centre.y > b.centre.y;
                return a.centre.x < b.centre.x;
            });
        for (auto it = targets.begin(); it != targets.end(); ++it) {
            if (auto* f = dynamic_cast<InputField*>(it->control); f && f->isFocused()) best = it;
        }
        focused_ = best->control->serial();
    }
    // While Input is capturing, the focus is still kept valid above, but no move or press acts on
    // the controls.
    if (input.capturing()) return;
    // The move comes before the A check, so a press in the same frame acts on the newly focused
    // control.
    Step(targets, ReadMove(input, now));
    if (input.GetPadButtonDown(PadButton::A)) {
        for (Target& t : targets) {
            if (t.control->serial() == focused_) Activate(*t.control);
        }
    }
}

void UiNavigator::Step(std::vector<Target>& targets, Move move) {
    if (move == Move::None) return;
    auto it = std::find_if(targets.begin(), targets.end(),
                           [&](const Target& t) { return t.control->serial() == focused_; });
    if (it == targets.end()) return;
    Component& control = *it->control;
    const bool sideways = move == Move::Left || move == Move::Right;
    const float sign = move == Move::Right ? 1.0f : -1.0f;
    // Sliders and lists use up sideways moves and return, so the focus leaves them only by Up or
    // Down.
    if (sideways) {
        if (auto* s = dynamic_cast<Slider*>(&control)) {
            float step = (s->maxValue - s->minValue) / 20.0f;
            // A whole-number slider from 0 to 5 would step by 0.25, which rounds to 0; the minimum
            // of 1 keeps it moving.
            if (s->wholeNumbers) step = std::max(1.0f, std::round(step));
            s->SetValue(s->value() + sign * step);
            return;
        }
        if (auto* d = dynamic_cast<Dropdown*>(&control)) {
            d->SetValue(d->value() + static_cast<int>(sign));
            return;
        }
    }
    // The nearest control that way, favouring ones in line with the focus.
    const Vec2 from = it->centre;
    const Target* best = nullptr;
    float bestScore = 0.0f;
    for (const Target& t : targets) {
        if (&t == &*it) continue;
        const Vec2 d = t.centre - from;
        float along = 0.0f, across = 0.0f;
        switch (move) {
            case Move::Up:
                along = d.y, across = d.x;
                break;
            case Move::Down:
                along = -d.y, across = d.x;
                break;
            case Move::Left:
                along = -d.x, across = d.y;
                break;
            case Move::Right:
                along = d.x, across = d.y;
                break;
            case Move::None:
                break;
        }
        // Controls behind the focus or level with it are no candidates; if none remains, the focus
        // stays where it is.
        if (along <= 1.0f) continue;
        // Sideways, a control in the same row comes before any in another row.
        const bool inLine = sideways && std::abs(across) <= kInLine;
        // The lowest score wins. Moving Right, a control 400 ahead and 10 across scores 420 -
        // 100000, which beats one 50 ahead and 60 across at 170.
        const float score = along + 2.0f * std::abs(across) - (inLine ? 1e5f : 0.0f);
        if (!best || score < bestScore) {
            best = &t;
            bestScore = score;
        }
    }
    if (best) focused_ = best->control->serial();
}

void UiNavigator::Activate(Component& control) {
    if (auto* b = dynamic_cast<Button*>(&control)) {
        b->Press();
    } else if (auto* t = dynamic_cast<Toggle*>(&control)) {
        t->SetIsOn(!t->isOn());
    } else if (auto* d = dynamic_cast<Dropdown*>(&control)) {
        const int n = static_cast<int>(d->options.size());
        // Steps to the next option and wraps: with three options, 2 leads to 0. The check on n
        // prevents a remainder by zero.
        if (n > 0) d->SetValue((d->value() + 1) % n);
    } else if (auto* f = dynamic_cast<InputField*>(&control)) {
        f->RequestFocus();
        if (f->gameEdited) f->ActivateInputField();
    }
}

}  // namespace orv
