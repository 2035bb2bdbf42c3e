#pragma once
// The bright cores of small emissive spindles (bolts far enough to cover a few pixels), drawn
// as one indexed batch of flat kites facing the camera: five vertices and four triangles each
// instead of a mesh's thirty, none of them facing away. Opaque and depth-written, as the mesh
// they stand in for, and shaded as a round core: white along the axis, the bolt's colour at
// its edges.
#include <epoxy/gl.h>

#include <vector>

#include "platform/desktop/GlBuffers.hpp"
#include "platform/desktop/GlProgram.hpp"

namespace orv {

class Log;

class SpindleBatch {
public:
    SpindleBatch() = default;
    SpindleBatch(const SpindleBatch&) = delete;
    SpindleBatch& operator=(const SpindleBatch&) = delete;

    [[nodiscard]] bool Init(Log& log);
    void Clear() { vertices_.clear(); }
    /// Adds a core from tip `back` to tip `front` whose waist, at `waist` on the axis, reaches
    /// `side` to either side (all view space); `color` is the bolt's colour and `facing` how
    /// squarely its surface faces the eye along the axis (1 seen side-on, near 0 end-on).
    void Add(Vec3 back, Vec3 front, Vec3 waist, Vec3 side, Vec3 color, float facing);
    int size() const { return static_cast<int>(vertices_.size() / kCorners); }
    /// Draws the cores with `projection`, depth-tested and written; one call.
    void Draw(const glm::mat4& projection);

private:
    static constexpr int kCorners = 5;
    static constexpr int kIndices = 12;
    struct Vertex {
        Vec3 position;  // view space
        float across;   // -1 and 1 at the waist's edges, 0 on the axis
        Vec4 colorFacing;
    };
    GlProgram program_;
    GlBuffers buffers_;
    int indexedCores_ = 0;
    std::vector<Vertex> vertices_;
};

}  // namespace orv
