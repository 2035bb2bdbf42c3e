#pragma once
// Which OpenGL flavour the renderer runs on: desktop OpenGL 3.3 core or OpenGL ES 3.0 (phones,
// and desktops whose driver offers an ES context). Shaders are written once for the subset the
// two share; the prelude below picks the version line and precisions when they are compiled.
#include <optional>
#include <string_view>

namespace orv {

enum class GraphicsApi { Gl33, Gles3 };

/// The "GraphicsApi" setting's text for `api`: "gl33" or "gles3".
std::string_view GraphicsApiName(GraphicsApi api);
/// The API named by `text` ("gl33", "gles3"), or nothing.
std::optional<GraphicsApi> ParseGraphicsApi(std::string_view text);
/// What this platform runs when nothing is asked: ES on Android, desktop GL elsewhere.
GraphicsApi DefaultGraphicsApi();
/// The lines a shader of `api` starts with: its version and, for ES, default precisions.
const char* ShaderPrelude(GraphicsApi api);
/// The API of the context current on this thread (desktop GL unless it is an ES context).
GraphicsApi CurrentGraphicsApi();

}  // namespace orv
