#pragma once
// The reference backend: the game's login, registration, version, save and speech
// endpoints over HTTP(S), in front of an AccountStore. Runs its own request threads; can
// live inside another process (the game, a test) or be the whole of orvane-backend.
#include <memory>
#include <string>
#include <thread>

#include "backend/BackendConfig.hpp"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace orv {

class AccountStore;
class Log;
class PasswordHasher;
class RateLimiter;
class SessionRegistry;
class SpeechClips;
class SpeechSynth;

class BackendServer {
public:
    BackendServer(BackendConfig config, Log& log);
    ~BackendServer();
    BackendServer(const BackendServer&) = delete;
    BackendServer& operator=(const BackendServer&) = delete;

    /// Opens and migrates the database, binds the address and starts serving. False (logged)
    /// when any step fails; the server is then stopped.
    [[nodiscard]] bool Start();
    /// Stops accepting, lets running requests finish and joins the threads. Idempotent.
    void Stop();

    /// The bound port, after Start.
    int port() const { return port_; }
    /// "http://HOST:PORT" (or https), after Start.
    std::string BaseUrl() const;
    const BackendConfig& config() const { return config_; }
    /// The store, for tests and tools that inspect what was saved.
    AccountStore* store() const { return store_.get(); }

private:
    void Route();
    void Login(const httplib::Request& req, httplib::Response& res);
    void Register(const httplib::Request& req, httplib::Response& res);
    void CheckVersion(const httplib::Request& req, httplib::Response& res);
    void Save(const httplib::Request& req, httplib::Response& res);
    void Speak(const httplib::Request& req, httplib::Response& res);
    void FetchSpeech(const httplib::Request& req, httplib::Response& res);
    void Health(const httplib::Request& req, httplib::Response& res);
    std::string SessionPlayer(const httplib::Request& req, std::string* token = nullptr);
    std::string SpeechClient(const httplib::Request& req);
    bool Tls() const { return !config_.tlsCert.empty(); }

    BackendConfig config_;
    Log& log_;
    std::unique_ptr<AccountStore> store_;
    std::unique_ptr<PasswordHasher> hasher_;
    std::unique_ptr<RateLimiter> loginLimiter_;
    std::unique_ptr<RateLimiter> registerLimiter_;
    std::unique_ptr<SessionRegistry> sessions_;
    std::unique_ptr<SpeechClips> clips_;
    std::unique_ptr<SpeechSynth> speech_;
    std::unique_ptr<httplib::Server> http_;
    std::thread listener_;
    int port_ = 0;
};

}  // namespace orv
