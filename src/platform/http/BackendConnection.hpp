#pragma once
// Connects a runtime to its backend: the libcurl HTTP service and the MP3 decoder for spoken
// messages, and, when the settings name no BackendBaseUrl, the reference backend started
// inside the game.
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/http/LocalBackend.hpp"

namespace orv {

class Runtime;

/// True for an https URL, or plain http to this machine (localhost, 127.x.x.x, [::1]).
[[nodiscard]] bool IsLoopbackOrHttps(std::string_view url);

/// Installs the HTTP service (timeouts from the settings "HttpConnectTimeout" and
/// "HttpTimeout", in seconds) and the MP3 decoder on `runtime`. When its settings have no
/// "BackendBaseUrl", starts the local backend with its database in `dataDirectory` and sets
/// BackendBaseUrl to it. Returns that backend, which must outlive the runtime's use of it,
/// or null when a BackendBaseUrl was given (or the local backend failed to start, logged).
/// Warns when BackendBaseUrl is plain http to another machine.
[[nodiscard]] std::unique_ptr<LocalBackend> ConnectBackend(
    Runtime& runtime, const std::filesystem::path& dataDirectory);

}  // namespace orv
