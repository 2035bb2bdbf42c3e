/*
 * Keeps ImGui's font atlas in a GL texture and turns its draw lists into GL draws. Init must
 * succeed first: until the program is valid, NewFrame uploads nothing and Render returns at once.
 * NewFrame compares the atlas's texture id with the renderer's own to find out whether to upload
 * again. Render refills the same vertex and index buffers for each command list, then walks its
 * commands, setting a scissor, a texture and, where the vertex offset changes, the attribute
 * pointers before each draw.
 */
#include "platform/desktop/ImGuiRenderer.hpp"

#include <cstddef>
#include <cstdint>

#include <glm/gtc/matrix_transform.hpp>

#include "core/Log.hpp"

namespace orv {

namespace {
const char* kVs = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
uniform mat4 uProj;
out vec2 vUv;
out vec4 vColor;
void main() {
    vUv = aUv;
    vColor = aColor;
    gl_Position = uProj * vec4(aPos, 0.0, 1.0);
})";
const char* kFs = R"(
uniform sampler2D uTexture;
in vec2 vUv;
in vec4 vColor;
out vec4 outColor;
void main() { outColor = vColor * texture(uTexture, vUv); })";

static_assert(sizeof(ImDrawIdx) == 2 || sizeof(ImDrawIdx) == 4, "ImDrawIdx of 16 or 32 bits");
// ImGui can be built with either index width, so the GL type follows ImDrawIdx.
constexpr GLenum kIndexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;
}  // namespace

ImGuiRenderer::~ImGuiRenderer() {
    if (fontTexture_) glDeleteTextures(1, &fontTexture_);
}

bool ImGuiRenderer::Init(Log& log) {
    if (!program_.Build(log, "ui", kVs, kFs)) return false;
    ImGuiIO& io = ImGui::GetIO();
    io.BackendRendererName = "orvane_gl";
    // Lets ImGui grow a list past what 16-bit indices can reach by giving commands a VtxOffset,
    // which Render must then honour.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;

    UploadFonts();

    buffers_.Create();
    // The enabled flags stay in the vertex array, so later calls need only move the pointers.
    for (GLuint i = 0; i < 3; ++i) glEnableVertexAttribArray(i);
    PointAttributes(0);
    glBindVertexArray(0);
    return true;
}

void ImGuiRenderer::UploadFonts() {
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // The texture name is kept across uploads, so the id handed to ImGui stays the same for the
    // renderer's lifetime.
    if (!fontTexture_) glGenTextures(1, &fontTexture_);
    glBindTexture(GL_TEXTURE_2D, fontTexture_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // ImGui carries the id without reading it; Render casts it back to the GL name.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(fontTexture_)));
}

void ImGuiRenderer::NewFrame() {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    const auto ours = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(fontTexture_));
    // Building an atlas resets its TexID, so an id other than ours means the texture no longer
    // matches the glyphs.
    if (program_.valid() && (!atlas->IsBuilt() || atlas->TexID != ours)) UploadFonts();
}

// Needs the vertex array and its vertex buffer bound, as each pointer call records the current
// GL_ARRAY_BUFFER. With ImGui's usual 20-byte vertex, firstVertex 100 gives a base of 2000, so
// positions start at byte 2000 and texture coordinates at 2008.
void ImGuiRenderer::PointAttributes(std::size_t firstVertex) const {
    // ES 3.0 has no base-vertex draws: a command's vertex offset moves the attribute pointers.
    const std::size_t base = firstVertex * sizeof(ImDrawVert);
    const GLsizei stride = sizeof(ImDrawVert);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(ImDrawVert, pos)));
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(base + offsetof(ImDrawVert, uv)));
    // Normalised: the four colour bytes reach the shader as 0 to 1, so 255 reads as 1.0.
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride,
                          reinterpret_cast<void*>(base + offsetof(ImDrawVert, col)));
}

void ImGuiRenderer::Render(const ImDrawData* data) {
    if (!data || !program_.valid()) return;
    // ImGui measures in its own units and GL in pixels: a width of 1280 at scale 2 is a 2560 pixel
    // framebuffer.
    const int fbWidth = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
    const int fbHeight = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
    if (fbWidth <= 0 || fbHeight <= 0 || data->CmdListsCount == 0) return;

    glEnable(GL_BLEND);
    glBlendEquation(GL_FUNC_ADD);
    // Alpha has its own factors so that the target gathers coverage: drawing alpha 0.5 over 0.5
    // gives 0.5 + 0.5 * 0.5 = 0.75.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_SCISSOR_TEST);
    glViewport(0, 0, fbWidth, fbHeight);
    const ImVec2 pos = data->DisplayPos;
    // Bottom and top are passed swapped because ImGui's y grows downwards. Starting at DisplayPos
    // maps that corner to the top left of the viewport.
    const glm::mat4 proj = glm::ortho(pos.x, pos.x + data->DisplaySize.x,
                                      pos.y + data->DisplaySize.y, pos.y, -1.0f, 1.0f);
    program_.Use();
    program_.Set("uProj", proj);
    program_.Set("uTexture", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(buffers_.vao());
    // Binding the vertex array brings back the index buffer but not GL_ARRAY_BUFFER, which the
    // uploads and PointAttributes below rely on.
    glBindBuffer(GL_ARRAY_BUFFER, buffers_.vbo());

    const ImVec2 scale = data->FramebufferScale;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        const ImDrawList* list = data->CmdLists[n];
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list->VtxBuffer.Size) *
                         static_cast<GLsizeiptr>(sizeof(ImDrawVert)),
                     list->VtxBuffer.Data, GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(list->IdxBuffer.Size) *
                         static_cast<GLsizeiptr>(sizeof(ImDrawIdx)),
                     list->IdxBuffer.Data, GL_STREAM_DRAW);
        // The vertex offset the pointers currently stand at, so commands that share an offset skip
        // the calls.
        std::size_t pointedAt = 0;
        PointAttributes(0);
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                // ImDrawCallback_ResetRenderState is a marker value and not a function, so it must
                // never be called.
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState)
                    cmd.UserCallback(list, &cmd);
                continue;
            }
            const float x0 = (cmd.ClipRect.x - pos.x) * scale.x;
            const float y0 = (cmd.ClipRect.y - pos.y) * scale.y;
            const float x1 = (cmd.ClipRect.z - pos.x) * scale.x;
            const float y1 = (cmd.ClipRect.w - pos.y) * scale.y;
            if (x1 <= x0 || y1 <= y0 || cmd.ElemCount == 0) continue;
            // Scissor boxes count y from the bottom. In a framebuffer 720 high, a clip from y 100
            // to 300 starts at 720 - 300 = 420 and is 200 high.
            glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(fbHeight) - y1),
                      static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
            if (cmd.VtxOffset != pointedAt) {
                PointAttributes(cmd.VtxOffset);
                pointedAt = cmd.VtxOffset;
            }
            glBindTexture(GL_TEXTURE_2D,
                          static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.GetTexID())));
            // IdxOffset counts indices, while GL wants a byte offset into the bound index buffer.
            glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount), kIndexType,
                           reinterpret_cast<void*>(cmd.IdxOffset * sizeof(ImDrawIdx)));
        }
    }
    glBindVertexArray(0);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
}

}  // namespace orv
