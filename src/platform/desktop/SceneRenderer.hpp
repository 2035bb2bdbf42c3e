#pragma once
// Draws a scene's 3D world from its main camera: the backdrop, every MeshRenderer in view
// (instanced per mesh and material, flat shaded with a rim light; emissive ones with an additive
// glow sprite around them; small ones as their far stand-in, small emissive spindles as flat
// cores), additive effects, and particles. Objects are drawn at their render pose, so a child
// follows its interpolated parent.
#include <epoxy/gl.h>

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/render/MeshLibrary.hpp"
#include "engine/render/MeshRenderer.hpp"
#include "platform/desktop/Backdrop.hpp"
#include "platform/desktop/CameraView.hpp"
#include "platform/desktop/GlProgram.hpp"
#include "platform/desktop/ParticleDrawer.hpp"
#include "platform/desktop/SpindleBatch.hpp"
#include "platform/desktop/SpriteBatch.hpp"

namespace orv {

class Scene;
class Transform;
class Log;

class SceneRenderer {
public:
    struct Stats {
        int objects = 0;  ///< mesh renderers in view
        int culled = 0;   ///< mesh renderers wholly outside the view, not drawn
        int drawCalls = 0;
        int particles = 0;
        long long vertices = 0;  ///< mesh vertices submitted, all passes
    };

    SceneRenderer() = default;
    SceneRenderer(const SceneRenderer&) = delete;
    SceneRenderer& operator=(const SceneRenderer&) = delete;
    ~SceneRenderer();

    [[nodiscard]] bool Init(Log& log);
    /// Draws into the bound framebuffer of `pixelWidth`×`pixelHeight`; `meshes` may be null
    /// (only the primitives are known then). `pointScale` is pixels per window point.
    void Render(Scene& scene, const MeshLibrary* meshes, int pixelWidth, int pixelHeight,
                float pointScale);
    /// The camera of the last frame (invalid when the scene had none).
    const CameraView& view() const { return view_; }
    const Stats& stats() const { return stats_; }

private:
    struct GpuMesh {
        MeshRef source;
        GLuint vao = 0;
        GLuint vbo = 0;
        GLsizei vertexCount = 0;
        Vec3 boxCentre{0.0f};  // the vertices' bounding box, mesh units
        Vec3 boxHalf{0.0f};
        int longAxis = 2;      // of the box
        float taper = 0.0f;    // 1 when the mesh narrows to points at both ends of its long axis
        float waistAt = 0.0f;  // a tapered mesh's widest place on its long axis, from the centre
        float waistRadius = 0.0f;  // and its distance from the axis there, mesh units
        float reach = 0.0f;        // from the mesh origin to the farthest corner of its box
    };
    struct Instance {
        glm::mat4 model;
        Vec4 color;
    };
    GpuMesh* MeshFor(const MeshLibrary& library, const std::string& name);
    /// The far stand-in of `name`, or `near` when it has none.
    GpuMesh* FarMesh(const MeshLibrary& library, const std::string& name, GpuMesh* near);
    /// False when a sphere of `radius` round `centre` (world) lies wholly outside the view.
    bool InView(Vec3 centre, float radius) const;
    /// Queues a flat core for a small emissive spindle; false when it is seen too nearly
    /// end-on or too close for one, and its mesh must be drawn.
    bool QueueCore(const GpuMesh& mesh, const Instance& instance);
    /// Where `t` is drawn this frame: its render pose, or its parent's placement and its own.
    glm::mat4 WorldMatrix(const Transform& t);
    /// WorldMatrix of a parent, kept for the frame: a parent often carries several children.
    const glm::mat4& ParentMatrix(const Transform& t);
    static constexpr GLsizei kExpandedMeshVertices = 64;
    static constexpr std::size_t kExpandedMinInstances = 8;
    /// Enables and points the per-vertex mesh attributes of the bound VAO at the bound buffer.
    static void PointMeshAttributes();
    /// Draws every batch of `material` with its program.
    void DrawBatches(Material material);
    /// Draws every instance of a small mesh from one buffer of world-space vertices.
    void DrawExpanded(const GpuMesh& mesh, const std::vector<Instance>& instances);
    /// Queues the glow around every emissive instance: a sprite over its box inflated by
    /// `inflate`, just in front of it.
    void QueueGlows(float inflate);
    void QueueGlow(const GpuMesh& mesh, const Instance& instance, float inflate);

    Log* log_ = nullptr;
    static constexpr int kMeshModes = 3;  // one program per Material, in its order
    GlProgram meshPrograms_[kMeshModes];
    Backdrop backdrop_;
    ParticleDrawer particles_;
    SpriteBatch glows_;
    SpindleBatch cores_;
    std::vector<std::pair<const GpuMesh*, Instance>> coreInstances_;
    MeshLibrary fallbackLibrary_;
    GLuint instanceVbo_ = 0;
    GLuint expandedVao_ = 0;
    GLuint expandedVbo_ = 0;
    std::vector<float> expanded_;
    std::unordered_map<std::string, std::unique_ptr<GpuMesh>> gpuMeshes_;
    std::unordered_map<std::string, std::string> farNames_;
    float pixelsPerUnitAtOne_ = 1.0f;  // projected pixels of one world unit at distance one
    float nearClip_ = 0.1f;
    float farClip_ = 1000.0f;
    Vec2 sideCos_{1.0f}, sideSin_{0.0f};  // the half angles of the view, across and up
    using Batches = std::map<std::pair<GpuMesh*, Material>, std::vector<Instance>>;
    using BatchEntry = Batches::value_type;
    Batches batches_;
    std::vector<BatchEntry*> order_;  // this material's batches in drawing order
    std::unordered_map<const Transform*, glm::mat4> matrices_;  // parents' placements
    std::vector<std::string> missingReported_;
    CameraView view_;
    Stats stats_;
};

}  // namespace orv
