#include "backend/HttpServer.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>
#include <cerrno>
#include <cstring>
#include <optional>

#include "core/Log.hpp"

namespace orv {

using Clock = std::chrono::steady_clock;

// One open socket, from accept to close; lives in MHD's socket context.
struct HttpServer::Connection {
    int fd = -1;
    std::size_t index = 0;      ///< in connections_
    std::size_t addrIndex = 0;  ///< in byAddress_[addr]
    std::string addr;
    Clock::time_point since;  ///< when the current deadline started
    bool busy = false;        ///< a handler holds the request: no deadline
    // Set by Sweep so that it shuts a socket down once, however long MHD takes to close it.
    bool shut = false;
};

// One request, shared by the connection's request state and its responder.
struct HttpResponder::Exchange {
    HttpServer* server = nullptr;
    MHD_Connection* connection = nullptr;
    HttpServer::Connection* socket = nullptr;
    std::string method, path;
    std::string body;
    Clock::time_point start;
    bool tooLarge = false;
    // Tells a call after a resume from the one that ends the body: MHD makes both with no upload
    // data.
    bool dispatched = false;

    // Guards suspended, answered and response, which the event-loop thread and the answering
    // thread both touch.
    std::mutex mutex;
    bool suspended = false;
    bool counted = false;  ///< counted in HttpServer::suspended_ (guarded by its mutex)
    bool sending = false;  ///< counted in HttpServer::sending_ (guarded by its mutex)
    bool answered = false;
    std::optional<HttpResponse> response;
};

namespace {

constexpr long kLogLinesPerMinute = 20;

HttpResponse Plain(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// A Content-Length value: decimal digits only, at most 18 of them.
bool ValidLength(std::string_view v) {
    return !v.empty() && v.size() <= 18 && v.find_first_not_of("0123456789") == v.npos;
}

std::string AddressText(const sockaddr* sa) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (!sa) return "?";
    if (sa->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
    else if (sa->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, buf, sizeof buf);
    return buf[0] ? buf : "?";
}

}  // namespace

struct HttpServer::Callbacks {
    static MHD_Result Request(void* cls, MHD_Connection* c, const char* url, const char* method,
                              const char*, const char* upload, std::size_t* uploadSize,
                              void** state) {
        return static_cast<HttpServer*>(cls)->Handle(c, url, method, upload, uploadSize, state)
                   ? MHD_YES
                   : MHD_NO;
    }
    static void Completed(void* cls, MHD_Connection* c, void** state, MHD_RequestTerminationCode) {
        auto* server = static_cast<HttpServer*>(cls);
        if (auto* ex = static_cast<std::shared_ptr<HttpResponder::Exchange>*>(*state)) {
            server->Unsuspended(**ex);
            std::lock_guard lock(server->mutex_);
            if ((*ex)->sending) {
                (*ex)->sending = false;
                --server->sending_;
                server->changed_.notify_all();
            }
        }
        delete static_cast<std::shared_ptr<HttpResponder::Exchange>*>(*state);
        *state = nullptr;
        // The next request on this connection starts its deadline now.
        const MHD_ConnectionInfo* info =
            MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
        if (auto* sock = info ? static_cast<Connection*>(info->socket_context) : nullptr) {
            std::lock_guard lock(server->mutex_);
            sock->busy = false;
            sock->since = Clock::now();
        }
    }
    static void Socket(void* cls, MHD_Connection* c, void** socketState,
                       MHD_ConnectionNotificationCode event) {
        auto* server = static_cast<HttpServer*>(cls);
        std::lock_guard lock(server->mutex_);
        if (event == MHD_CONNECTION_NOTIFY_STARTED) {
            auto* sock = new Connection;
            if (const MHD_ConnectionInfo* fd =
                    MHD_get_connection_info(c, MHD_CONNECTION_INFO_CONNECTION_FD))
                sock->fd = fd->connect_fd;
            if (const MHD_ConnectionInfo* addr =
                    MHD_get_connection_info(c, MHD_CONNECTION_INFO_CLIENT_ADDRESS))
                sock->addr = AddressText(addr->client_addr);
            sock->since = Clock::now();
            sock->index = server->connections_.size();
            server->connections_.push_back(sock);
            *socketState = sock;
            server->Admit(sock);
        } else if (auto* sock = static_cast<Connection*>(*socketState)) {
            // Called before MHD closes the socket, so the sweeper never touches a reused fd.
            auto& all = server->connections_;
            all[sock->index] = all.back();
            all[sock->index]->index = sock->index;
            all.pop_back();
            auto same = server->byAddress_.find(sock->addr);
            if (same != server->byAddress_.end()) {
                auto& mine = same->second;
                mine[sock->addrIndex] = mine.back();
                mine[sock->addrIndex]->addrIndex = sock->addrIndex;
                mine.pop_back();
                if (mine.empty()) server->byAddress_.erase(same);
            }
            delete sock;
            *socketState = nullptr;
        }
    }
    static MHD_Result CountLength(void* cls, MHD_ValueKind, const char* key, const char*) {
        if (key && strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) ++*static_cast<int*>(cls);
        return MHD_YES;
    }
    // libmicrohttpd's own diagnostics (a refused header, a broken TLS handshake): a few a
    // minute are worth reading; an attack would otherwise write two lines per connection.
    static void Logger(void* cls, const char* format, va_list args) {
        auto* server = static_cast<HttpServer*>(cls);
        char line[512];
        std::vsnprintf(line, sizeof line, format, args);
        std::string text(line);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        long suppressed = 0;
        {
            std::lock_guard lock(server->logMutex_);
            const auto now = Clock::now();
            if (now - server->logWindow_ >= std::chrono::minutes(1)) {
                suppressed = server->logSuppressed_;
                server->logWindow_ = now;
                server->logLines_ = 0;
                server->logSuppressed_ = 0;
            }
            if (++server->logLines_ > kLogLinesPerMinute) {
                ++server->logSuppressed_;
                return;
            }
        }
        if (suppressed > 0)
            server->log_.Warning("http: " + std::to_string(suppressed) +
                                 " more messages in the last minute not shown");
        server->log_.Warning("http: " + text);
    }
};

HttpResponder& HttpResponder::operator=(HttpResponder&& other) noexcept {
    if (this != &other) {
        // The request being replaced must be answered first, or its connection would stay
        // suspended with nobody left to resume it.
        if (exchange_) Send(Plain(503, "Service unavailable"));
        exchange_ = std::move(other.exchange_);
    }
    return *this;
}

HttpResponder::~HttpResponder() {
    if (exchange_) Send(Plain(503, "Service unavailable"));
}

// May run inside the handler, before Handle has suspended anything, or later on another thread.
// The Exchange's mutex settles the race: if suspended is not yet set, Handle will find answered
// and queue the response itself; if it is set, the connection is resumed here.
void HttpResponder::Send(HttpResponse response) {
    if (!exchange_) return;
    // The local share keeps the mutex alive until it is unlocked, even if MHD finishes the resumed
    // request meanwhile. The move also empties this responder, so a second Send does nothing.
    std::shared_ptr<Exchange> ex = std::move(exchange_);
    HttpServer* server = ex->server;
    {
        std::lock_guard lock(ex->mutex);
        if (ex->answered) return;
        ex->answered = true;
        ex->response = std::move(response);
        if (ex->suspended) MHD_resume_connection(ex->connection);
    }
    // Comes after the last use of the MHD connection, because Stop takes owed_ == 0 as part of its
    // leave to shut the daemon down.
    server->Answered();
}

HttpServer::HttpServer(HttpServerOptions options, HttpHandler handler, Log& log)
    : options_(std::move(options)), handler_(std::move(handler)), log_(log) {}

HttpServer::~HttpServer() {
    Stop();
}

std::size_t HttpServer::OpenConnections() const {
    std::lock_guard lock(mutex_);
    return connections_.size();
}

bool HttpServer::Listen(std::string& error) {
    if (listenFd_ >= 0) return true;
    const std::string where = options_.host + ":" + std::to_string(options_.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(options_.port);
    if (const int rc = getaddrinfo(options_.host.c_str(), service.c_str(), &hints, &found);
        rc != 0 || !found) {
        error = "cannot listen on " + where + ": " + gai_strerror(rc);
        return false;
    }
    listenFd_ = socket(found->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // SO_REUSEADDR lets a restart bind over connections in TIME_WAIT; unlike SO_REUSEPORT it
    // never lets a second server listen on a port in use.
    const int one = 1;
    bool ok =
        listenFd_ >= 0 && setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) == 0 &&
        bind(listenFd_, found->ai_addr, found->ai_addrlen) == 0 && listen(listenFd_, 1024) == 0;
    freeaddrinfo(found);
    if (!ok) {
        error = "cannot listen on " + where + ": " + std::strerror(errno);
        if (listenFd_ >= 0) close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &len);
    port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                              : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    return true;
}

bool HttpServer::Start(std::string& error) {
    if (!Listen(error)) return false;
    const std::string where = options_.host + ":" + std::to_string(port_);

    const bool tls = !options_.tlsCertPem.empty();
    unsigned int flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL |
                         MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
    if (tls) flags |= MHD_USE_TLS;
    const auto deadlineSeconds = static_cast<unsigned int>(
        std::max<long long>(1, (options_.requestDeadline.count() + 999) / 1000));
    std::vector<MHD_OptionItem> items = {
        {MHD_OPTION_LISTEN_SOCKET, listenFd_, nullptr},
        {MHD_OPTION_THREAD_POOL_SIZE, std::max(1, options_.ioThreads), nullptr},
        {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(options_.maxConnections), nullptr},
        {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(options_.connectionMemory),
         nullptr},
        {MHD_OPTION_CONNECTION_TIMEOUT, deadlineSeconds, nullptr},
        {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Callbacks::Completed), this},
        {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Callbacks::Socket), this},
    };
    if (tls) {
        items.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, options_.tlsCertPem.data()});
        items.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, options_.tlsKeyPem.data()});
    }
    items.push_back({MHD_OPTION_END, 0, nullptr});
    // The logger first, so that libmicrohttpd reports nothing on stderr behind our back.
    MHD_LogCallback logger = &Callbacks::Logger;
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Callbacks::Request, this,
                               MHD_OPTION_EXTERNAL_LOGGER, logger, this, MHD_OPTION_ARRAY,
                               items.data(), MHD_OPTION_END);
    if (!daemon_) {
        error = tls ? "cannot serve HTTPS on " + where + ": the certificate or key is not usable"
                    : "cannot serve on " + where;
        close(listenFd_);
        listenFd_ = -1;
        return false;
    }
    sweeper_ = std::thread([this] { Sweep(); });
    return true;
}

void HttpServer::BeginStop() {
    // (MHD_quiesce_daemon, which would stop the accepting too, can abort the process in
    // 0.9.75 when its epoll workers are young.)
    std::lock_guard lock(mutex_);
    // Set under mutex_ although atomic: Handle checks it and raises owed_ under the same lock, so
    // once this returns, a request is either already counted or will be refused.
    stopping_ = true;
}

void HttpServer::Stop() {
    if (!daemon_) {
        // Listening but never started.
        if (listenFd_ >= 0) close(listenFd_);
        listenFd_ = -1;
        return;
    }
    BeginStop();
    {
        // Every suspended connection must be resumed before the daemon may stop.
        std::unique_lock lock(mutex_);
        // (MHD resumes a connection on its own thread, some time after the answer.)
        if (!changed_.wait_for(lock, std::chrono::seconds(30),
                               [this] { return owed_ == 0 && suspended_ == 0; }))
            log_.Error("http: " + std::to_string(owed_) + " requests still unanswered at stop");
        // Let the replies just queued reach their clients, but never wait on a slow reader.
        changed_.wait_for(lock, std::chrono::seconds(1), [this] { return sending_ == 0; });
        sweeperStop_ = true;
    }
    changed_.notify_all();
    if (sweeper_.joinable()) sweeper_.join();
    MHD_stop_daemon(daemon_);  // closes the listening socket too
    daemon_ = nullptr;
    listenFd_ = -1;
}

void HttpServer::Unsuspended(HttpResponder::Exchange& ex) {
    {
        std::lock_guard lock(mutex_);
        // Handle and Completed may both call this for one request; the flag lets only the first
        // lower the count.
        if (!ex.counted) return;
        ex.counted = false;
        --suspended_;
    }
    changed_.notify_all();
}

void HttpServer::Answered() {
    {
        std::lock_guard lock(mutex_);
        --owed_;
    }
    changed_.notify_all();
}

// Counts a new connection against its address's cap (under mutex_). Past the cap, the
// address's connection that has gone longest without progress (a request arriving whole, a
// reply queued) is closed to make room; a connection whose request a handler holds is never
// chosen, and when every other one is so held the new one is closed instead.
void HttpServer::Admit(Connection* sock) {
    auto& mine = byAddress_[sock->addr];
    sock->addrIndex = mine.size();
    mine.push_back(sock);
    std::size_t live = 0;
    Connection* slowest = nullptr;
    for (Connection* other : mine) {
        if (other->shut) continue;
        ++live;
        if (other != sock && !other->busy && (!slowest || other->since < slowest->since))
            slowest = other;
    }
    if (live <= options_.maxConnectionsPerAddress) return;
    Connection* victim = slowest ? slowest : sock;
    if (victim->fd >= 0) shutdown(victim->fd, SHUT_RDWR);
    victim->shut = true;
}

// Closes the sockets whose request (or reply) has overrun its deadline: a client that
// trickles its headers or body, or never reads its reply, holds a connection no longer.
void HttpServer::Sweep() {
    std::unique_lock lock(mutex_);
    while (!sweeperStop_) {
        // A notification wakes this early, which only brings the next scan forward. Otherwise it
        // scans about five times a second, so a socket may run some 200 ms past its deadline.
        changed_.wait_for(lock, std::chrono::milliseconds(200));
        const auto cutoff = Clock::now() - options_.requestDeadline;
        for (Connection* sock : connections_) {
            if (sock->busy || sock->shut || sock->since > cutoff || sock->fd < 0) continue;
            // shutdown rather than close: the descriptor belongs to MHD, which sees the connection
            // end and closes it on its own thread, and Socket then removes the entry.
            shutdown(sock->fd, SHUT_RDWR);
            sock->shut = true;
        }
    }
}

void HttpServer::Queue(MHD_Connection* c, HttpResponder::Exchange& ex, const HttpResponse& r) {
    // MHD copies the body, since r may be a temporary that is gone before the reply is written.
    MHD_Response* response = MHD_create_response_from_buffer(
        r.body.size(), const_cast<char*>(r.body.data()), MHD_RESPMEM_MUST_COPY);
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, r.contentType.c_str());
    for (const auto& [name, value] : r.headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    MHD_queue_response(c, static_cast<unsigned int>(r.status), response);
    MHD_destroy_response(response);
    {
        std::lock_guard lock(mutex_);
        if (!ex.sending) {
            ex.sending = true;
            ++sending_;
        }
        if (ex.socket) {
            // Ends the handler's exemption and starts a fresh deadline, now for the client to take
            // the reply.
            ex.socket->busy = false;
            ex.socket->since = Clock::now();
        }
    }
    // The time runs from the first Handle call to the queueing of the reply, so it includes upload
    // and handler but not delivery. Handle may hold the Exchange's mutex here.
    if (options_.onAnswered)
        options_.onAnswered(ex.path, r.status,
                            std::chrono::duration<double>(Clock::now() - ex.start).count());
    if (options_.accessLog) {
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - ex.start).count();
        char elapsed[32];
        std::snprintf(elapsed, sizeof elapsed, "%.1f ms", ms);
        log_.Console("access " + (ex.socket ? ex.socket->addr : std::string("?")) + " " +
                     ex.method + " " + ex.path + " " + std::to_string(r.status) + " " + elapsed);
    }
}

bool HttpServer::Handle(MHD_Connection* c, const char* url, const char* method, const char* upload,
                        std::size_t* uploadSize, void** state) {
    using Exchange = HttpResponder::Exchange;
    if (!*state) {
        auto ex = std::make_shared<Exchange>();
        ex->server = this;
        ex->connection = c;
        ex->method = method;
        ex->path = url;
        ex->start = Clock::now();
        if (const MHD_ConnectionInfo* info =
                MHD_get_connection_info(c, MHD_CONNECTION_INFO_SOCKET_CONTEXT))
            ex->socket = static_cast<Connection*>(info->socket_context);
        *state = new std::shared_ptr<Exchange>(ex);
        if (stopping_) {
            Queue(c, *ex, Plain(503, "Server is shutting down"));
            return true;
        }
        // One length, in digits: with two, this server and a proxy in front could each take
        // another one and disagree on where the request ends.
        int lengths = 0;
        MHD_get_connection_values(c, MHD_HEADER_KIND, &Callbacks::CountLength, &lengths);
        const char* length =
            MHD_lookup_connection_value(c, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (lengths > 1 || (length && !ValidLength(length))) {
            Queue(c, *ex, Plain(400, "Bad Content-Length"));
            return true;
        }
        // Refuse a body announced too large before reading any of it.
        if (length && std::strtoull(length, nullptr, 10) > options_.maxBodyBytes) {
            Queue(c, *ex, Plain(413, "Request too large"));
            return true;
        }
        return true;
    }
    Exchange& ex = **static_cast<std::shared_ptr<Exchange>*>(*state);
    if (*uploadSize > 0) {
        if (ex.body.size() + *uploadSize > options_.maxBodyBytes)
            ex.tooLarge = true;
        else if (!ex.tooLarge)
            ex.body.append(upload, *uploadSize);
        *uploadSize = 0;
        return true;
    }
    if (ex.dispatched) {
        // Resumed: the responder has answered.
        Unsuspended(ex);
        std::lock_guard lock(ex.mutex);
        if (ex.response) Queue(c, ex, *ex.response);
        return true;
    }
    if (ex.tooLarge) {
        Queue(c, ex, Plain(413, "Request too large"));
        return true;
    }
    ex.dispatched = true;
    HttpRequest request;
    request.method = ex.method;
    request.path = ex.path;
    request.body = std::move(ex.body);
    if (const char* cookie = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "Cookie"))
        request.cookie = cookie;
    if (const char* forwarded = MHD_lookup_connection_value(c, MHD_HEADER_KIND, "X-Forwarded-For"))
        request.forwardedFor = forwarded;
    request.remoteAddr = ex.socket ? ex.socket->addr : "?";
    {
        // Under the lock that Stop takes to see whether anything is owed, so that no request
        // slips out after it has looked.
        std::unique_lock lock(mutex_);
        if (stopping_) {
            lock.unlock();
            Queue(c, ex, Plain(503, "Server is shutting down"));
            return true;
        }
        ++owed_;
        if (ex.socket) ex.socket->busy = true;
    }
    handler_(std::move(request), HttpResponder(*static_cast<std::shared_ptr<Exchange>*>(*state)));
    std::lock_guard lock(ex.mutex);
    if (ex.answered) {
        Queue(c, ex, *ex.response);
    } else {
        {
            std::lock_guard count(mutex_);
            ex.counted = true;
            ++suspended_;
        }
        ex.suspended = true;
        MHD_suspend_connection(c);
    }
    return true;
}

}  // namespace orv
