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
    /// Its height on screen as shares of the window's height: nearer it stops growing, further
    /// it stops shrinking (0: it shrinks until it is too small to draw).
    float minScreenFraction = 0.0f;
    float maxScreenFraction = 0.045f;
};

}  // namespace orv
