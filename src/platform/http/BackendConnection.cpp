#include "platform/http/BackendConnection.hpp"

#include "engine/Runtime.hpp"
#include "engine/http/HttpService.hpp"
#include "platform/audio/Mpg123AudioDecoder.hpp"
#include "platform/http/CurlHttpClient.hpp"

namespace orv {

std::unique_ptr<LocalBackend> ConnectBackend(Runtime& runtime,
                                             const std::filesystem::path& dataDirectory) {
    HttpService::Install(runtime, std::make_unique<CurlHttpClient>());
    if (!runtime.audio().decoder())
        runtime.audio().SetDecoder(std::make_unique<Mpg123AudioDecoder>());
    if (!runtime.settings().Get("BackendBaseUrl").empty()) return nullptr;
    auto backend = StartLocalBackend(dataDirectory, runtime.log());
    if (!backend) {
        runtime.log().Error(
            "No BackendBaseUrl and the local backend did not start: logins will fail");
        return nullptr;
    }
    runtime.settings().Set("BackendBaseUrl", backend->baseUrl());
    runtime.log().Console("Using the local backend at " + backend->baseUrl());
    return backend;
}

}  // namespace orv
