#pragma once
// Draws Dear ImGui's draw data with the renderer's own GL code, so the UI runs on desktop
// OpenGL 3.3 and OpenGL ES 3.0 alike: one program, the font atlas as a texture, scissored
// indexed draws, and large lists handled through their vertex offsets.
#include <epoxy/gl.h>
#include <imgui.h>

#include "platform/desktop/GlBuffers.hpp"
#include "platform/desktop/GlProgram.hpp"

namespace orv {

class Log;

class ImGuiRenderer {
public:
    ImGuiRenderer() = default;
    ImGuiRenderer(const ImGuiRenderer&) = delete;
    ImGuiRenderer& operator=(const ImGuiRenderer&) = delete;
    ~ImGuiRenderer();

    /// Builds the program and uploads the font atlas of the current ImGui context; call with
    /// that context current, after its fonts are added.
    [[nodiscard]] bool Init(Log& log);
    /// Call before ImGui::NewFrame: uploads the font atlas again when it was rebuilt (fonts
    /// added or resized since), as the atlas texture must match it.
    void NewFrame();
    /// Draws `data` over the bound framebuffer, leaving blend, depth, cull and scissor off.
    void Render(const ImDrawData* data);

private:
    void PointAttributes(std::size_t firstVertex) const;
    void UploadFonts();

    GlProgram program_;
    GLuint fontTexture_ = 0;
    GlBuffers buffers_;
};

}  // namespace orv
