#pragma once
#include <cstdint>

namespace orv {

/// The runtime's clocks. Game time advances by each frame's duration times `timeScale`;
/// fixed steps run while the accumulated game time allows.
struct Time {
    double time = 0.0;       ///< game seconds at the current frame
    float deltaTime = 0.0f;  ///< this frame's game seconds (the fixed step inside a fixed step)
    float fixedDeltaTime = 0.02f;
    double fixedTime = 0.0;     ///< game seconds at the current (or last) fixed step
    double unscaledTime = 0.0;  ///< real seconds of frames so far, unaffected by timeScale
    float unscaledDeltaTime = 0.0f;
    float timeScale = 1.0f;
    std::uint64_t frameCount = 0;
    std::uint64_t fixedStepCount = 0;
    bool inFixedStep = false;
    /// Fraction of a fixed step accumulated but not yet simulated, for interpolation.
    double fixedAlpha = 0.0;
};

}  // namespace orv
