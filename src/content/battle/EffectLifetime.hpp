#pragma once
#include "engine/Component.hpp"

namespace orv {

/// Removes a finished effect (an explosion) from this peer after `seconds`. Every peer does
/// so on its own clock, so the effect needs no despawn message.
class EffectLifetime final : public Component {
public:
    float seconds = 2.0f;
    void Start() override;
};

}  // namespace orv
