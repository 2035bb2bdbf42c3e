// The local backend of builds without the reference backend (Android): none starts, and the
// player is told to configure one.
#include "core/Log.hpp"
#include "platform/http/LocalBackend.hpp"

namespace orv {

// Only ever held as a null pointer in these builds.
class BackendServer {};

LocalBackend::~LocalBackend() = default;

std::unique_ptr<LocalBackend> StartLocalBackend(const std::filesystem::path&, Log& log) {
    log.Error("This build has no built-in backend: set BackendBaseUrl to the backend's address");
    return nullptr;
}

}  // namespace orv
