#pragma once
// Draws every playing ParticleEffect as camera-facing additive billboards, in one sprite batch.
// Particles are a pure function of the effect's elapsed time and a per-particle hash, so nothing is
// kept between frames and a paused game shows a frozen burst.
#include <epoxy/gl.h>

#include <vector>

#include "platform/desktop/CameraView.hpp"
#include "platform/desktop/SpriteBatch.hpp"

namespace orv {

class Scene;
class Log;

class ParticleDrawer {
public:
    static constexpr int kMaxPerEffect = 1500;
    static constexpr int kMaxTotal = 40000;

    ParticleDrawer() = default;
    ParticleDrawer(const ParticleDrawer&) = delete;
    ParticleDrawer& operator=(const ParticleDrawer&) = delete;

    [[nodiscard]] bool Init(Log& log);
    /// Gathers the particles of `scene` and draws them; returns how many were drawn.
    int Draw(Scene& scene, const CameraView& view);

private:
    SpriteBatch sprites_;
};

}  // namespace orv
