#include "platform/desktop/GraphicsApi.hpp"

#include <epoxy/gl.h>

namespace orv {

std::string_view GraphicsApiName(GraphicsApi api) {
    return api == GraphicsApi::Gles3 ? "gles3" : "gl33";
}

std::optional<GraphicsApi> ParseGraphicsApi(std::string_view text) {
    if (text == "gl33") return GraphicsApi::Gl33;
    if (text == "gles3") return GraphicsApi::Gles3;
    return std::nullopt;
}

GraphicsApi DefaultGraphicsApi() {
#if defined(__ANDROID__)
    return GraphicsApi::Gles3;
#else
    return GraphicsApi::Gl33;
#endif
}

const char* ShaderPrelude(GraphicsApi api) {
    // highp in fragments is required of every ES 3.0 driver; the sky's cube map wants more
    // than the lowp its samplers default to.
    if (api == GraphicsApi::Gles3)
        return "#version 300 es\n"
               "precision highp float;\n"
               "precision highp int;\n"
               "precision mediump samplerCube;\n"
               "precision mediump sampler2D;\n";
    return "#version 330 core\n";
}

GraphicsApi CurrentGraphicsApi() {
    return epoxy_is_desktop_gl() ? GraphicsApi::Gl33 : GraphicsApi::Gles3;
}

}  // namespace orv
