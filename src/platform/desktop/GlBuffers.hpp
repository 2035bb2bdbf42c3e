#pragma once
// A vertex array with the vertex and index buffers it draws from: made together, freed
// together, so a batch holds one of these instead of three names and their clean-up.
#include <epoxy/gl.h>

#include <cstddef>

namespace orv {

class GlBuffers {
public:
    GlBuffers() = default;
    GlBuffers(const GlBuffers&) = delete;
    GlBuffers& operator=(const GlBuffers&) = delete;
    ~GlBuffers();

    /// Makes the three and leaves them bound, the vertex array first, for `Attribute`.
    void Create();
    /// Float attribute `index` of `components` values at `offset` in vertices of `stride` bytes.
    static void Attribute(GLuint index, GLint components, GLsizei stride, std::size_t offset);

    GLuint vao() const { return vao_; }
    GLuint vbo() const { return vbo_; }
    GLuint ibo() const { return ibo_; }

private:
    GLuint vao_ = 0;
    GLuint vbo_ = 0;
    GLuint ibo_ = 0;
};

}  // namespace orv
