#pragma once
// The reference backend: the game's login, registration, version, save and speech
// endpoints over HTTP(S), in front of an AccountStore. Connections wait in an event loop;
// work runs in separate pools (saves and look-ups; password hashes; speech) so that a slow
// kind never starves another, and saves are committed in groups. Can live inside another
// process (the game, a test) or be the whole of orvane-backend.
#include <memory>
#include <string>

#include "backend/BackendConfig.hpp"
#include "backend/HttpServer.hpp"

namespace orv {

class AccountStore;
class BackendMetrics;
class BattleDirectory;
class Log;
class LoginGuard;
class PasswordHasher;
class RateLimiter;
class SaveCommitter;
class WorkQueue;
class SessionRegistry;
class SpeechClips;
class SpeechSynth;

/// "sqlite:" and the file the backend uses when given no database: backend.sqlite3 in
/// $XDG_DATA_HOME/orvane-backend, else ~/.local/share/orvane-backend. Empty without HOME.
[[nodiscard]] std::string DefaultDatabaseUrl();

class BackendServer {
public:
    BackendServer(BackendConfig config, Log& log);
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    /// Reads the TLS files, opens and migrates the database, binds the address (refusing one
    /// in use) and starts serving. False (logged) when any step fails; nothing then runs.
    [[nodiscard]] bool Start();
    /// Stops accepting, answers what is in hand (new requests get 503) and joins every
    /// thread. Prompt at any moment, idempotent.
    void Stop();

    /// The bound port, after Start.
    int port() const { return port_; }
    /// "http://HOST:PORT" (or https), after Start.
    std::string BaseUrl() const;
    const BackendConfig& config() const { return config_; }
    /// The store, for tests and tools that inspect what was saved.
    AccountStore* store() const { return store_.get(); }
    /// Connections open now.
    std::size_t OpenConnections() const;
    /// The port /metrics is served on, after Start; 0 when metrics are off.
    int metricsPort() const { return metricsPort_; }
    /// The metrics exposition as a scrape would read it now.
    std::string MetricsText();

private:
    void Dispatch(HttpRequest request, HttpResponder responder);
    void RunIn(WorkQueue& queue, HttpRequest request, HttpResponder responder,
               HttpResponse (BackendServer::*handler)(const HttpRequest&));
    HttpResponse Login(const HttpRequest& req);
    HttpResponse Register(const HttpRequest& req);
    void Save(const HttpRequest& req, HttpResponder responder);
    HttpResponse Speak(const HttpRequest& req);
    HttpResponse FetchSpeech(const HttpRequest& req);
    HttpResponse Health(const HttpRequest& req);
    HttpResponse Battle(const HttpRequest& req);
    void ServeMetrics(HttpRequest request, HttpResponder responder);
    bool ListenMetrics();
    void LogMetricsAddress();
    std::string ClientAddress(const HttpRequest& req) const;
    std::string SessionPlayer(const HttpRequest& req, std::string* token = nullptr);
    std::string SpeechClient(const HttpRequest& req);
    bool Tls() const { return !config_.tlsCert.empty(); }
    void Teardown();

    BackendConfig config_;
    Log& log_;
    std::unique_ptr<AccountStore> store_;
    std::unique_ptr<PasswordHasher> hasher_;
    std::unique_ptr<LoginGuard> loginGuard_;
    std::unique_ptr<BackendMetrics> metrics_;
    std::unique_ptr<BattleDirectory> battles_;
    std::unique_ptr<RateLimiter> loginAttempts_;
    std::unique_ptr<RateLimiter> loginAttemptsShared_;  ///< across processes, when the store shares
    std::unique_ptr<RateLimiter> speechFlood_;
    std::unique_ptr<RateLimiter> registerLimiter_;
    std::unique_ptr<RateLimiter> speechPerClient_;
    std::unique_ptr<RateLimiter> speechPerAddress_;
    std::unique_ptr<SessionRegistry> sessions_;
    std::unique_ptr<SpeechClips> clips_;
    std::unique_ptr<SpeechSynth> speech_;
    std::unique_ptr<SaveCommitter> committer_;
    std::unique_ptr<WorkQueue> work_;
    std::unique_ptr<WorkQueue> hashing_;
    std::unique_ptr<WorkQueue> speaking_;
    std::unique_ptr<HttpServer> http_;
    std::unique_ptr<HttpServer> metricsHttp_;
    int port_ = 0;
    int metricsPort_ = 0;
};

}  // namespace orv
