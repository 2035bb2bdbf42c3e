#pragma once
// A linked GLSL program with uniform look-ups; compile and link errors go to the log. Sources
// carry no version line: the prelude of the current context's API is put in front of them.
#include <epoxy/gl.h>

#include <string>
#include <string_view>

#include "core/Math.hpp"

namespace orv {

class Log;

class GlProgram {
public:
    GlProgram() = default;
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;
    ~GlProgram();

    /// Compiles and links for the current context's API; false (with the compiler's message
    /// logged) on failure.
    [[nodiscard]] bool Build(Log& log, std::string_view name, const char* vertexSource,
                             const char* fragmentSource);
    void Use() const { glUseProgram(program_); }
    GLint Uniform(const char* name) const { return glGetUniformLocation(program_, name); }
    void Set(const char* name, const glm::mat4& m) const;
    void Set(const char* name, Vec3 v) const;
    void Set(const char* name, Vec4 v) const;
    void Set(const char* name, float v) const;
    void Set(const char* name, int v) const;
    bool valid() const { return program_ != 0; }

private:
    GLuint program_ = 0;
};

}  // namespace orv
