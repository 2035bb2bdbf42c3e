#pragma once
// Camera-facing additive sprites drawn as one indexed batch: glows around emissive objects
// and particles. Corners are placed on the CPU in view space, so each sprite costs four plain
// vertices (a software rasteriser pays per instance of an instanced draw, not per vertex).
#include <epoxy/gl.h>

#include <vector>

#include "platform/desktop/GlProgram.hpp"

namespace orv {

class Log;

class SpriteBatch {
public:
    /// How a sprite's pixels fall off from its centre.
    enum class Shape {
        Glow,  ///< the halo of a lit ellipsoid: (1 - r²)^1.1, a rim that fades to nothing
        Puff,  ///< a particle: a soft Gaussian dot
    };

    SpriteBatch() = default;
    SpriteBatch(const SpriteBatch&) = delete;
    SpriteBatch& operator=(const SpriteBatch&) = delete;
    ~SpriteBatch();

    [[nodiscard]] bool Init(Log& log);
    void Clear() { vertices_.clear(); }
    /// Adds a sprite centred on `centre` (view space) with half axes `u` and `v` (view-space
    /// x/y directions, perpendicular) and premultiplied-additive colour `color`.
    void Add(Vec3 centre, Vec2 u, Vec2 v, Vec4 color);
    int size() const { return static_cast<int>(vertices_.size() / 4); }
    /// Draws the sprites with `projection`, additively, depth-tested but not written; one call.
    void Draw(const glm::mat4& projection, Shape shape);

private:
    struct Vertex {
        Vec3 position;  // view space
        Vec2 local;     // -1..1 across the sprite
        Vec4 color;
    };
    GlProgram program_;
    GLuint vao_ = 0;
    GLuint vbo_ = 0;
    GLuint ibo_ = 0;
    int indexedSprites_ = 0;
    std::vector<Vertex> vertices_;
};

}  // namespace orv
