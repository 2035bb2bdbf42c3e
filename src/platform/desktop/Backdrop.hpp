#pragma once
// The space behind everything: a nebula baked once from layered noise into the vertex colours
// of a fine grid on a cube around the camera, and a star field of points at infinity. Both
// turn with the camera but never move with it; both are drawn after the opaque world, so only
// the pixels it leaves uncovered pay for them.
#include <epoxy/gl.h>

#include <utility>

#include "platform/desktop/GlProgram.hpp"

namespace orv {

class Log;

class Backdrop {
public:
    Backdrop() = default;
    Backdrop(const Backdrop&) = delete;
    Backdrop& operator=(const Backdrop&) = delete;
    ~Backdrop();

    [[nodiscard]] bool Init(Log& log);
    /// Draws the sky for a camera rotation-only view-projection, looking along `forward` with
    /// half the view's diagonal angle `halfDiagonalFov` (radians); `pointScale` is pixels per
    /// window point (high-DPI).
    void Draw(const glm::mat4& viewProjRotation, Vec3 forward, float halfDiagonalFov,
              float pointScale);
    /// Draw calls made since the last reset.
    int TakeDrawCalls() { return std::exchange(drawCalls_, 0) + 1; }

    static constexpr int kGrid = 28;  // cells along a face's edge
    static constexpr int kStars = 2600;

private:
    void BakeNebula();
    void MakeStars();

    GlProgram skyProgram_;
    GlProgram starProgram_;
    GLuint skyVao_ = 0;
    GLuint skyVbo_ = 0;
    GLuint skyIbo_ = 0;
    GLsizei skyIndexCount_ = 0;
    int drawCalls_ = 0;
    GLuint starVao_ = 0;
    GLuint starVbo_ = 0;
    bool desktopGl_ = true;
};

}  // namespace orv
