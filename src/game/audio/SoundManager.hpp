#pragma once
// The master volume alone, for a scene that carries it: on a first run (no "volumSlider"
// stored) it stores full volume before anything loads the key, so the master slider and the
// sound agree from the start.
#include "engine/Component.hpp"
#include "engine/Handle.hpp"

namespace orv {

class Slider;

class SoundManager final : public Component {
public:
    Handle<Slider> volumSlider;

    void Start() override;
    /// Sets the slider to the stored "volumSlider" (default 0); the listener volume follows.
    void Load();
    /// Stores the slider's value (not flushed).
    void Save();
    /// Sets the global listener volume to the slider's value, then Save.
    void ChangeVolume();
};

}  // namespace orv
