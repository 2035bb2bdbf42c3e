#pragma once
// Camera-facing additive sprites drawn as one indexed batch: glows around emissive objects
// and particles. Corners are placed on the CPU in view space, so each sprite costs six plain
// vertices (a software rasteriser pays per instance of an instanced draw, not per vertex).
#include <epoxy/gl.h>

#include <vector>

#include "platform/desktop/GlBuffers.hpp"
#include "platform/desktop/GlProgram.hpp"

namespace orv {

class Log;

class SpriteBatch {
public:
    /// How a sprite's pixels fall off from its centre.
    enum class Shape {
        Glow,  ///< the halo of an ellipsoid or, as far as tapered, of a spindle along u
        Puff,  ///< a particle: a soft Gaussian dot
    };

    SpriteBatch() = default;
    SpriteBatch(const SpriteBatch&) = delete;
    SpriteBatch& operator=(const SpriteBatch&) = delete;

    [[nodiscard]] bool Init(Log& log);
    void Clear() { vertices_.clear(); }
    /// Adds a sprite centred on `centre` (view space) with half axes `u` and `v` (view-space
    /// x/y directions, perpendicular), colour `color` (added, weighted by its alpha) and, for
    /// glows, `taper` from 0 (round ends) to 1 (pointed ends along u).
    void Add(Vec3 centre, Vec2 u, Vec2 v, Vec4 color, float taper = 0.0f);
    int size() const { return static_cast<int>(vertices_.size() / kCorners); }
    /// Draws the sprites with `projection`, additively, depth-tested but not written; one call.
    void Draw(const glm::mat4& projection, Shape shape);

private:
    static constexpr int kCorners = 6;
    static constexpr int kIndices = 12;
    struct Vertex {
        Vec3 position;  // view space
        Vec3 local;     // -1..1 across the sprite; z the taper
        Vec4 color;
    };
    GlProgram program_;
    GlBuffers buffers_;
    int indexedSprites_ = 0;
    std::vector<Vertex> vertices_;
};

}  // namespace orv
