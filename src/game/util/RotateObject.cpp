/*
 * Scales the turn by dt, so the speed does not depend on frame rate.
 */
#include "game/util/RotateObject.hpp"

#include "engine/Transform.hpp"

namespace orv {

void RotateObject::Update(float dt) {
    transform().Rotate(rotationSpeed * dt, Space::Self);
}

}  // namespace orv
