#pragma once
// Health and metrics of orvane-server over HTTP, for a monitoring system: GET /healthz answers
// "ok", GET /metrics the Prometheus text format. libmicrohttpd without threads of its own:
// the server's loop polls it, so the figures are read where they are kept, without locks.
#include <cstdint>
#include <functional>
#include <string>

struct MHD_Daemon;

namespace orv {

class MetricsServer {
public:
    using Source = std::function<std::string()>;
    /// Where the library's own complaints go (a line each), so every line follows the log.
    using Logger = std::function<void(const std::string&)>;

    MetricsServer() = default;
    MetricsServer(const MetricsServer&) = delete;
    MetricsServer& operator=(const MetricsServer&) = delete;
    ~MetricsServer();

    /// Listens on `host` (IPv4) and `port` (0 picks one); `metrics` makes the /metrics body.
    [[nodiscard]] bool Start(const std::string& host, std::uint16_t port, Source metrics,
                             Logger logger, std::string& error);
    /// Serves whatever is ready, without waiting.
    void Poll();
    std::uint16_t port() const { return port_; }

    /// Called by the library for each request.
    int Answer(void* connection, const char* url, const char* method);
    void Complain(const std::string& line) {
        if (logger_) logger_(line);
    }

private:
    MHD_Daemon* daemon_ = nullptr;
    Source metrics_;
    Logger logger_;
    std::uint16_t port_ = 0;
};

/// Builds a Prometheus text exposition: each metric's HELP and TYPE once, then its samples.
class PrometheusText {
public:
    /// Starts a metric family.
    PrometheusText& Family(const std::string& name, const char* type, const std::string& help);
    /// One sample of the current family; `labels` is "" or `key="value",...` already escaped.
    PrometheusText& Sample(const std::string& name, double value, const std::string& labels = "");
    /// A label value escaped for the format (backslash, quote, line feed).
    static std::string Escape(std::string_view value);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

}  // namespace orv
