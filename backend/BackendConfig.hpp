#pragma once
// Everything the reference backend can be told, with the values it uses when told nothing.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "backend/PasswordHasher.hpp"

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "0.0.0"
#endif

namespace orv {

struct BackendConfig {
    std::string listenHost = "127.0.0.1";
    int listenPort = 8080;  ///< 0 picks a free port
    /// "sqlite:PATH" or a "postgresql://" URL; empty means the default SQLite file in the
    /// data directory (see DefaultDatabaseUrl).
    std::string database;
    /// Returned by the version check; the game compares it with its own version exactly.
    std::string versionText = ORVANE_VERSION;
    std::string tlsCert;  ///< PEM files; both given means HTTPS
    std::string tlsKey;
    /// Worker threads for saves, look-ups and health checks, which are also the PostgreSQL
    /// connections. Connections themselves wait in the event loop and hold no thread.
    int threads = 16;
    /// Event-loop threads that read requests and write replies.
    int ioThreads = 2;
    /// Open connections in all and from one address; the memory pool of each (request line
    /// and headers); the time a request has to arrive whole (also the keep-alive idle time).
    std::size_t maxConnections = 8192;
    std::size_t maxConnectionsPerAddress = 256;
    std::size_t connectionMemory = 32 * 1024;
    std::chrono::milliseconds requestDeadline{10000};
    /// One line per request: address, method, path, status, time. Never a body.
    bool accessLog = true;

    HashCost hashCost = HashCost::Interactive;
    /// Password hashes computed at once; 0 means half the request threads, at most 4.
    int hashConcurrency = 0;
    /// Failed logins, and registrations, per address: `authBurst` at once, `authPerMinute`
    /// more a minute. Generous, since many players may share one address.
    double authPerMinute = 30;
    double authBurst = 30;
    /// Every login attempt per address, accepted or not: each costs a hash, so this bounds
    /// what one address can make the server compute. Far above what players behind one
    /// address do (a held Return key is one a frame for a moment).
    double loginAttemptsPerMinute = 120;
    double loginAttemptBurst = 60;
    /// Failed logins per account (repeats of one refused password count once).
    double accountFailuresPerMinute = 5;
    double accountFailureBurst = 10;
    /// Speech requests per client (session, else address) and per address.
    double speechPerMinute = 30;
    double speechBurst = 10;
    double speechPerMinutePerAddress = 120;
    double speechBurstPerAddress = 40;

    std::size_t maxRequestBytes = 16 * 1024;
    std::size_t maxSpeechChars = 500;
    std::chrono::seconds sessionLifetime{7 * 24 * 3600};
    std::size_t maxSessions = 100000;
    std::size_t maxSpeechClips = 4096;
    std::size_t maxSpeechBytes = 64 * 1024 * 1024;
    std::chrono::seconds speechClipLifetime{600};
    /// GET /metrics (Prometheus text) on an address of its own; off when metricsPort < 0.
    /// Answered to loopback peers only unless `metricsAllowRemote`.
    std::string metricsHost = "127.0.0.1";
    int metricsPort = -1;  ///< 0 picks a free port
    bool metricsAllowRemote = false;
    /// Peers (a load balancer in front) whose X-Forwarded-For names the real client, whose
    /// address then counts for rate limits and logs. Nobody else's header is believed.
    std::vector<std::string> trustedProxies;
    /// Battle servers handed out by GET /battle ("HOST:PORT", in turn), or an allocator URL
    /// asked for a ready server of `battleFleet` (wins when both are set).
    std::vector<std::string> battleServers;
    std::string battleAllocator;
    std::string battleFleet = "orvane-battle";

    /// New accounts start with these coins (guests get 100 on the device).
    double startingMoney = 100;
};

}  // namespace orv
