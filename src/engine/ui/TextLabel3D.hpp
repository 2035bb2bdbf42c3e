#pragma once
#include <string>

#include "core/Math.hpp"
#include "engine/Component.hpp"

namespace orv {

/// Text placed in the world at its object's position, drawn facing the camera.
class TextLabel3D final : public Component {
public:
    std::string text;
    Vec4 color{1.0f, 1.0f, 1.0f, 1.0f};
    float characterSize = 0.1f;  ///< world units per font pixel
    float fontSize = 32.0f;
};

}  // namespace orv
