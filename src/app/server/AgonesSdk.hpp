#pragma once
// The battle server's side of an Agones fleet: Ready once the port is open, a health ping
// every few seconds, Allocated when the first pilot arrives (self-allocation; a server that a
// GameServerAllocation already took stays allocated), and Shutdown when the battle has been
// empty a while after it began, or when the server stops. Spoken over the SDK sidecar's local
// REST interface (POST /ready, /health, /allocate, /shutdown on 127.0.0.1, port
// AGONES_SDK_HTTP_PORT), from a thread of its own so the relay's loop never waits on it.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace orv {

class Log;

class AgonesSdk {
public:
    struct Options {
        int port = 9358;
        double healthEvery = 2.0;    ///< seconds between health pings
        double idleShutdown = 30.0;  ///< seconds an allocated battle may stay empty
    };
    /// The SDK port from AGONES_SDK_HTTP_PORT (default 9358); nothing with `error` set when
    /// the variable holds something else than a port.
    [[nodiscard]] static std::optional<int> PortFromEnvironment(std::string& error);

    AgonesSdk(Options options, Log& log);
    /// Sends Shutdown if not yet sent, waiting a little for it to go out.
    ~AgonesSdk();
    AgonesSdk(const AgonesSdk&) = delete;
    AgonesSdk& operator=(const AgonesSdk&) = delete;

    /// The server listens: Ready (retried until the sidecar answers), then health pings.
    void Ready();
    /// Called from the server's loop with the players in the battle and its clock.
    void Update(std::size_t players, double now);
    /// The battle is over: Shutdown, once.
    void Shutdown();

private:
    void Run();
    /// POSTs "{}" to `path`; the HTTP status, or -1 when the sidecar could not be reached.
    int Post(const char* path) const;

    Options options_;
    Log& log_;
    bool allocated_ = false;
    double emptySince_ = -1;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<const char*> queue_;
    bool ready_ = false, shutdownQueued_ = false, stopping_ = false, idle_ = true;
    std::thread worker_;
};

}  // namespace orv
