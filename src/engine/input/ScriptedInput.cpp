/*
 * Replays a timed list of events into an Input. Add keeps the events not yet applied sorted by
 * time, and Poll moves next_ over those that are due, passing each to the matching Input setter.
 * Applied events stay in the list before next_ and are not replayed.
 */
#include "engine/input/ScriptedInput.hpp"

#include <algorithm>

namespace orv {

void ScriptedInput::Add(Event e) {
    // Keep time order; events at equal times stay in the order added.
    auto it = std::upper_bound(events_.begin() + static_cast<std::ptrdiff_t>(next_), events_.end(),
                               e.time, [](double t, const Event& x) { return t < x.time; });
    events_.insert(it, std::move(e));
}

void ScriptedInput::Poll(Input& input, double now) {
    // The small tolerance absorbs rounding: an event at 0.1 + 0.2, slightly above 0.3 in doubles,
    // still fires at now = 0.3.
    while (next_ < events_.size() && events_[next_].time <= now + 1e-9) {
        const Event& e = events_[next_++];
        switch (e.kind) {
            case Event::Kind::Key:
                input.SetKey(e.key, e.down);
                break;
            case Event::Kind::MouseButton:
                input.SetMouseButton(e.button, e.down);
                break;
            case Event::Kind::Pointer:
                input.SetMousePosition(e.vec);
                break;
            case Event::Kind::MouseAxes:
                input.AddMouseAxes(e.vec);
                break;
            case Event::Kind::Touch:
                input.SetTouch(e.finger, e.vec, e.phase);
                break;
            case Event::Kind::Text:
                input.AddText(e.text);
                break;
            case Event::Kind::PadConnect:
                input.SetPadConnected(static_cast<int>(e.value));
                break;
            case Event::Kind::PadButton:
                input.SetPadButton(e.padButton, e.down);
                break;
            case Event::Kind::PadAxis:
                input.SetPadAxis(e.padAxis, e.value);
                break;
        }
    }
}

}  // namespace orv
