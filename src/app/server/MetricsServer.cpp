/*
 * Serves a health check and a Prometheus page through libmicrohttpd, and builds text in that
 * page's format. Start opens the daemon without a thread of its own, so requests are accepted and
 * answered only while Poll runs it; each one comes through Callback to Answer, which picks a body
 * and passes it to Respond. The daemon keeps a raw pointer to the MetricsServer, so the object
 * must stay alive until its destructor has stopped the daemon.
 */
#include "MetricsServer.hpp"

#include <arpa/inet.h>
#include <microhttpd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace orv {

namespace {
// Together these cap the library's connection memory at 16 times 32 KiB, or 512 KiB, and close
// idle connections after 5 seconds. The types matter: MHD_start_daemon reads its options as
// varargs and expects unsigned int for the first two and size_t for the third.
constexpr unsigned kConnectionLimit = 16;
constexpr unsigned kConnectionTimeoutSeconds = 5;
constexpr std::size_t kConnectionMemory = 32 * 1024;

// `cls` is the `this` that Start gave the daemon. A false from Answer becomes MHD_NO, on which the
// library closes the connection.
MHD_Result Callback(void* cls, MHD_Connection* connection, const char* url, const char* method,
                    const char*, const char*, std::size_t*, void**) {
    return static_cast<MetricsServer*>(cls)->Answer(connection, url, method) ? MHD_YES : MHD_NO;
}

void LogFromLibrary(void* cls, const char* format, va_list args) {
    char line[512];
    // A longer message is cut to 511 characters and still ends in a null.
    std::vsnprintf(line, sizeof line, format, args);
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    static_cast<MetricsServer*>(cls)->Complain("[Metrics] " + text);
}

bool Respond(MHD_Connection* connection, unsigned status, const std::string& body,
             const char* contentType) {
    // The library sends after this function has returned, when the caller's temporary body is
    // gone, so it needs its own copy.
    MHD_Response* r = MHD_create_response_from_buffer(body.size(), const_cast<char*>(body.data()),
                                                      MHD_RESPMEM_MUST_COPY);
    if (!r) return false;
    MHD_add_response_header(r, "Content-Type", contentType);
    MHD_add_response_header(r, "Cache-Control", "no-store");
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) MHD_add_response_header(r, "Allow", "GET");
    const MHD_Result ok = MHD_queue_response(connection, status, r);
    // Gives up only this function's reference. A queued response holds another until it is sent,
    // so this call is right whether queuing worked or not.
    MHD_destroy_response(r);
    return ok == MHD_YES;
}
}  // namespace

// The body runs before the members are destroyed, so a complaint raised while stopping still finds
// logger_. The pointer is null when Start was not called or failed.
MetricsServer::~MetricsServer() {
    if (daemon_) MHD_stop_daemon(daemon_);
}

bool MetricsServer::Start(const std::string& host, std::uint16_t port, Source metrics,
                          Logger logger, std::string& error) {
    // Set before the daemon exists, because the library can already complain through it during
    // MHD_start_daemon.
    logger_ = std::move(logger);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (inet_pton(AF_INET, host.c_str(), &a.sin_addr) != 1) {
        error = "bad metrics address " + host;
        return false;
    }
    metrics_ = std::move(metrics);
    // The logger first, so that no complaint goes past it to stderr.
    daemon_ =
        MHD_start_daemon(MHD_USE_ERROR_LOG, port, nullptr, nullptr, &Callback, this,
                         MHD_OPTION_EXTERNAL_LOGGER, &LogFromLibrary, this, MHD_OPTION_SOCK_ADDR,
                         reinterpret_cast<sockaddr*>(&a), MHD_OPTION_CONNECTION_LIMIT,
                         kConnectionLimit, MHD_OPTION_CONNECTION_TIMEOUT, kConnectionTimeoutSeconds,
                         MHD_OPTION_CONNECTION_MEMORY_LIMIT, kConnectionMemory, MHD_OPTION_END);
    if (!daemon_) {
        error = "cannot serve metrics on " + host + ":" + std::to_string(port) +
                " (in use, or not an address of this machine)";
        return false;
    }
    // With port 0 the system chooses the port, so the daemon is asked which one it got.
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    port_ = info ? info->port : port;
    return true;
}

void MetricsServer::Poll() {
    // A request usually needs several turns (accept, read, answer): take those that are ready
    // now rather than one per turn of the server's loop.
    for (int turn = 0; daemon_ && turn < 4; ++turn) MHD_run(daemon_);
}

int MetricsServer::Answer(void* connection, const char* url, const char* method) {
    auto* c = static_cast<MHD_Connection*>(connection);
    // HEAD takes the same path as GET; the library leaves out the body itself.
    const bool get = std::strcmp(method, "GET") == 0 || std::strcmp(method, "HEAD") == 0;
    if (std::strcmp(url, "/healthz") == 0 || std::strcmp(url, "/health") == 0) {
        if (!get) return Respond(c, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET\n", "text/plain");
        return Respond(c, MHD_HTTP_OK, "ok\n", "text/plain; charset=utf-8");
    }
    if (std::strcmp(url, "/metrics") == 0) {
        if (!get) return Respond(c, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET\n", "text/plain");
        // The source runs here, inside Poll, once per request. Without one the answer is an empty
        // page with status 200.
        return Respond(c, MHD_HTTP_OK, metrics_ ? metrics_() : std::string(),
                       "text/plain; version=0.0.4; charset=utf-8");
    }
    return Respond(c, MHD_HTTP_NOT_FOUND, "not found: try /healthz or /metrics\n", "text/plain");
}

PrometheusText& PrometheusText::Family(const std::string& name, const char* type,
                                       const std::string& help) {
    // Name and help are added as they are, so the help text must not contain a line feed.
    text_ += "# HELP " + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
    return *this;
}

PrometheusText& PrometheusText::Sample(const std::string& name, double value,
                                       const std::string& labels) {
    text_ += name;
    if (!labels.empty()) text_ += "{" + labels + "}";
    text_ += ' ';
    // Infinity has its own spelling in the format. Whole values below 9.0e15, where a double still
    // holds each integer exactly, go through long long: 1234567891 keeps its last digit, which
    // %.9g would round away.
    if (std::isinf(value)) {
        text_ += value > 0 ? "+Inf" : "-Inf";
    } else if (value == std::floor(value) && std::fabs(value) < 9.0e15) {
        text_ += std::to_string(static_cast<long long>(value));
    } else {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.9g", value);
        text_ += buffer;
    }
    text_ += '\n';
    return *this;
}

std::string PrometheusText::Escape(std::string_view value) {
    std::string out;
    // One pass over the input, so the backslashes added here are not escaped again.
    for (char c : value) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

}  // namespace orv
