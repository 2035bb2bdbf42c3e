/*
 * Turns a vertex and a fragment source into a linked program and sets its uniforms by name. Build
 * compiles both stages through Compile, links them, and replaces the held program only after the
 * link succeeds, so a failed rebuild leaves the previous one usable. The Set overloads write to
 * the program in use, so Use must come before them.
 */
#include "platform/desktop/GlProgram.hpp"

#include <glm/gtc/type_ptr.hpp>

#include "core/Log.hpp"
#include "platform/desktop/GraphicsApi.hpp"

namespace orv {

namespace {
GLuint Compile(Log& log, std::string_view name, GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    // GL joins the two strings into one source. The prelude goes first because the version line
    // must precede all other code.
    const char* parts[] = {ShaderPrelude(CurrentGraphicsApi()), source};
    glShaderSource(shader, 2, parts, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char info[2048] = {};
        glGetShaderInfoLog(shader, sizeof(info), nullptr, info);
        log.Error(std::string("Shader ") + std::string(name) +
                  (type == GL_VERTEX_SHADER ? " (vertex)" : " (fragment)") +
                  " does not compile: " + info);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}
}  // namespace

GlProgram::~GlProgram() {
    if (program_) glDeleteProgram(program_);
}

bool GlProgram::Build(Log& log, std::string_view name, const char* vs, const char* fs) {
    GLuint v = Compile(log, name, GL_VERTEX_SHADER, vs);
    GLuint f = Compile(log, name, GL_FRAGMENT_SHADER, fs);
    // Both stages have been compiled by now, so one failed build logs the errors of each; a stage
    // that did compile is freed here.
    if (!v || !f) {
        if (v) glDeleteShader(v);
        if (f) glDeleteShader(f);
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked here; GL frees them along with the program.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char info[2048] = {};
        glGetProgramInfoLog(p, sizeof(info), nullptr, info);
        log.Error(std::string("Shader ") + std::string(name) + " does not link: " + info);
        glDeleteProgram(p);
        return false;
    }
    if (program_) glDeleteProgram(program_);
    program_ = p;
    return true;
}

// No transpose is asked for, as glm stores matrices by column like GL. A name that is no active
// uniform gives location -1, which GL ignores silently.
void GlProgram::Set(const char* name, const glm::mat4& m) const {
    glUniformMatrix4fv(Uniform(name), 1, GL_FALSE, glm::value_ptr(m));
}
void GlProgram::Set(const char* name, Vec3 v) const {
    glUniform3f(Uniform(name), v.x, v.y, v.z);
}
void GlProgram::Set(const char* name, Vec4 v) const {
    glUniform4f(Uniform(name), v.x, v.y, v.z, v.w);
}
void GlProgram::Set(const char* name, float v) const {
    glUniform1f(Uniform(name), v);
}
void GlProgram::Set(const char* name, int v) const {
    glUniform1i(Uniform(name), v);
}

}  // namespace orv
