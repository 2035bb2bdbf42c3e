/*
 * Prepares a runtime for talking to its backend and decides which backend that is. The HTTP
 * service and audio decoder go in first, whichever backend is used. A configured address is then
 * kept, with a warning if it is unencrypted and leaves this machine; otherwise a local backend is
 * started and its address written to the settings, where later readers find it.
 */
#include "platform/http/BackendConnection.hpp"

#include <cctype>
#include <string>

#include "engine/Runtime.hpp"
#include "engine/Settings.hpp"
#include "engine/http/HttpService.hpp"
#include "platform/audio/Mpg123AudioDecoder.hpp"
#include "platform/http/CurlHttpClient.hpp"

namespace orv {
namespace {

// A positive number of seconds from the settings, in milliseconds.
long SecondsSetting(const Settings& settings, std::string_view key, double fallback) {
    // The negated test also catches NaN. For example, 0.5 becomes 500 ms, while 0, -1 and 7200
    // give the fallback.
    double seconds = settings.GetDouble(key, fallback);
    if (!(seconds > 0) || seconds > 3600) seconds = fallback;
    return static_cast<long>(seconds * 1000);
}

}  // namespace

bool IsLoopbackOrHttps(std::string_view url) {
    std::string lower(url);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.starts_with("https://")) return true;
    if (!lower.starts_with("http://")) return false;
    std::string_view rest = std::string_view(lower).substr(7);
    // Keeps only the authority, which ends at the first slash, question mark or hash.
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
    std::string_view host;
    if (rest.starts_with("[")) {
        // For [::1]:8080 this yields ::1. A missing closing bracket yields an empty host, which is
        // refused.
        host = rest.substr(1, rest.find(']') == std::string_view::npos ? 0 : rest.find(']') - 1);
        return host == "::1";
    }
    host = rest.substr(0, rest.find(':'));
    if (host == "localhost" || host.ends_with(".localhost")) return true;
    // 127.0.0.0/8, written as a dotted quad.
    if (!host.starts_with("127.")) return false;
    // Requiring digits and three dots rejects names that merely begin alike, such as
    // 127.example.com.
    int dots = 0;
    for (char c : host) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

std::unique_ptr<LocalBackend> ConnectBackend(Runtime& runtime,
                                             const std::filesystem::path& dataDirectory) {
    const Settings& settings = runtime.settings();
    CurlHttpClientOptions http;
    http.connectTimeoutMs = SecondsSetting(settings, "HttpConnectTimeout", 10);
    http.totalTimeoutMs = SecondsSetting(settings, "HttpTimeout", 30);
    HttpService::Install(runtime, std::make_unique<CurlHttpClient>(std::move(http)));
    // A decoder that is already set is kept.
    if (!runtime.audio().decoder())
        runtime.audio().SetDecoder(std::make_unique<Mpg123AudioDecoder>());
    if (const std::string base = settings.Get("BackendBaseUrl"); !base.empty()) {
        // This only warns; the configured address stays in use.
        if (!IsLoopbackOrHttps(base))
            runtime.log().Warning("BackendBaseUrl " + base +
                                  " is plain http to another machine: passwords and the session "
                                  "cookie would cross the network unencrypted; use https");
        return nullptr;
    }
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
