#pragma once
#include "core/Math.hpp"
#include "engine/Component.hpp"

namespace orv {

/// Grows its object's mesh from `startSize` to `endSize` over `seconds`, fading it out: the
/// visible ring of a blast. Every peer animates its own copy.
class ShockWave final : public Component {
public:
    float startSize = 1.0f;
    float endSize = 100.0f;
    float seconds = 2.0f;
    Vec3 shape{1.0f};  ///< proportions of the mesh: (1, 0.03, 1) flattens a sphere to a disc
    void Start() override;
    void Update(float dt) override;

private:
    float age_ = 0.0f;
    float startAlpha_ = 1.0f;
};

}  // namespace orv
