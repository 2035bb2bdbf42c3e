#pragma once
// Small behaviours of the placeholder screens.
#include "core/Math.hpp"
#include "engine/Component.hpp"

namespace orv {

/// Ends the program when Escape is pressed (the placeholder screens have no menu yet).
class QuitOnEscape final : public Component {
public:
    void Update(float dt) override;
};

/// Loads the scene of `buildIndex` when Escape is pressed: a screen's way back.
class LoadSceneOnEscape final : public Component {
public:
    int buildIndex = 0;
    void Update(float dt) override;
};

/// Turns its object steadily, for showcase models.
class Spin final : public Component {
public:
    Vec3 degreesPerSecond{0.0f, 20.0f, 0.0f};
    void Update(float dt) override;
};

}  // namespace orv
