#pragma once
// Connects a runtime to its backend: the libcurl HTTP service and the MP3 decoder for spoken
// messages, and, when the settings name no BackendBaseUrl, the reference backend started
// inside the game.
#include <filesystem>
#include <memory>

#include "platform/http/LocalBackend.hpp"

namespace orv {

class Runtime;

/// Installs the HTTP service and the MP3 decoder on `runtime`. When its settings have no
/// "BackendBaseUrl", starts the local backend with its database in `dataDirectory` and sets
/// BackendBaseUrl to it. Returns that backend, which must outlive the runtime's use of it,
/// or null when a BackendBaseUrl was given (or the local backend failed to start, logged).
[[nodiscard]] std::unique_ptr<LocalBackend> ConnectBackend(
    Runtime& runtime, const std::filesystem::path& dataDirectory);

}  // namespace orv
