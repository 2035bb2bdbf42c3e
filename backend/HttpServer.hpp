#pragma once
// The backend's HTTP(S) server on libmicrohttpd: a few event-loop threads hold every
// connection in memory (never a thread per connection), each connection within a fixed memory
// pool (request line and headers included), each request within a deadline, with a cap on
// connections per address and in all. Requests are handed to a handler with a responder that
// may answer later from any thread; the connection waits, suspended, until it does.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

struct MHD_Daemon;
struct MHD_Connection;

namespace orv {

class Log;

struct HttpRequest {
    std::string method;
    std::string path;  ///< without the query
    std::string cookie;
    std::string body;
    std::string remoteAddr;
    std::string forwardedFor;  ///< the X-Forwarded-For header, as sent (trust is the caller's call)
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

struct HttpServerOptions {
    std::string host = "127.0.0.1";
    int port = 0;            ///< 0 picks a free one
    std::string tlsCertPem;  ///< both given means HTTPS
    std::string tlsKeyPem;
    int ioThreads = 2;
    std::size_t maxConnections = 8192;
    /// Beyond this many from one address, a new connection closes the one of that address
    /// that has gone longest without a request or reply (unless all are in a handler's hands,
    /// when the new one is refused): players behind one NAT are not locked out by a few idle
    /// or slow sockets.
    std::size_t maxConnectionsPerAddress = 256;
    /// Per-connection pool for the request line, headers and reply headers.
    std::size_t connectionMemory = 32 * 1024;
    std::size_t maxBodyBytes = 16 * 1024;
    /// A request must have arrived whole this long after the connection opened or the previous
    /// reply was sent, and a reply must be taken this long after it is ready; the connection
    /// is closed otherwise. Also the keep-alive idle time.
    std::chrono::milliseconds requestDeadline{10000};
    bool accessLog = true;
    /// Called (from an event-loop thread) for every answer queued: path, status, seconds
    /// since the request began. Must be quick and must not throw.
    std::function<void(const std::string& path, int status, double seconds)> onAnswered;
};

class HttpServer;

/// Answers one request, once, from any thread. One that is dropped unanswered answers
/// 503, so no connection is left waiting.
class HttpResponder {
public:
    HttpResponder() = default;
    HttpResponder(HttpResponder&&) noexcept = default;
    HttpResponder& operator=(HttpResponder&&) noexcept;
    ~HttpResponder();

    void Send(HttpResponse response);
    explicit operator bool() const { return exchange_ != nullptr; }

private:
    friend class HttpServer;
    struct Exchange;
    explicit HttpResponder(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
    std::shared_ptr<Exchange> exchange_;
};

using HttpHandler = std::function<void(HttpRequest request, HttpResponder responder)>;

class HttpServer {
public:
    HttpServer(HttpServerOptions options, HttpHandler handler, Log& log);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    /// Binds the address (refusing one in use) without serving yet: connections wait in the
    /// kernel's queue until Start. False with `error` set.
    [[nodiscard]] bool Listen(std::string& error);
    /// Listens (unless Listen did) and starts serving. False with `error` set.
    [[nodiscard]] bool Start(std::string& error);
    /// From now on every new request is answered 503 at once.
    void BeginStop();
    /// BeginStop, then waits for the answers still owed (whoever holds a responder must answer
    /// or drop it), then closes every connection. Idempotent.
    void Stop();
    int port() const { return port_; }

    /// Connections open now (for tests and benchmarks).
    std::size_t OpenConnections() const;

private:
    struct Connection;
    struct Callbacks;
    friend struct Callbacks;
    friend class HttpResponder;

    bool Handle(MHD_Connection* c, const char* url, const char* method, const char* upload,
                std::size_t* uploadSize, void** state);
    void Queue(MHD_Connection* c, HttpResponder::Exchange& exchange, const HttpResponse& r);
    void Answered();
    void Unsuspended(HttpResponder::Exchange& exchange);
    void Sweep();
    void Admit(Connection* sock);

    HttpServerOptions options_;
    HttpHandler handler_;
    Log& log_;
    MHD_Daemon* daemon_ = nullptr;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Connection*> connections_;
    std::unordered_map<std::string, std::vector<Connection*>> byAddress_;
    std::size_t owed_ = 0;       ///< requests handed out and not yet answered
    std::size_t suspended_ = 0;  ///< connections MHD holds suspended (answered or not)
    std::size_t sending_ = 0;    ///< replies queued and not yet written out
    bool sweeperStop_ = false;
    std::mutex logMutex_;
    std::chrono::steady_clock::time_point logWindow_{};
    long logLines_ = 0, logSuppressed_ = 0;
    std::thread sweeper_;
};

}  // namespace orv
