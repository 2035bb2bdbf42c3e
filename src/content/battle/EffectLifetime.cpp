/*
 * Schedules its object's removal on starting, so `seconds` must be set before then.
 */
#include "content/battle/EffectLifetime.hpp"

#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"

namespace orv {

void EffectLifetime::Start() {
    scene().Destroy(gameObject(), seconds);
}

}  // namespace orv
