#pragma once
// The space behind everything: a nebula baked once into a cube map from layered noise, and a
// star field of points at infinity. Both turn with the camera but never move with it.
#include <epoxy/gl.h>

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
    /// Draws the sky for a camera rotation-only view-projection; `pointScale` is pixels per
    /// window point (high-DPI).
    void Draw(const glm::mat4& viewProjRotation, float pointScale);

    static constexpr int kFaceSize = 128;
    static constexpr int kStars = 2600;

private:
    void BakeNebula();
    void MakeStars();

    GlProgram skyProgram_;
    GlProgram starProgram_;
    GLuint cubeMap_ = 0;
    GLuint emptyVao_ = 0;
    GLuint starVao_ = 0;
    GLuint starVbo_ = 0;
    bool desktopGl_ = true;
};

}  // namespace orv
