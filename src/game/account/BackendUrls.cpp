/*
 * Joins the configured base address and an endpoint path with no doubled slash, trimming every
 * trailing slash first.
 */
#include "game/account/BackendUrls.hpp"

#include "engine/Runtime.hpp"

namespace orv {

std::string BackendUrl(Runtime& runtime, std::string_view path) {
    std::string base = runtime.settings().Get(kBackendBaseUrlSetting);
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + std::string(path);
}

}  // namespace orv
