#pragma once
// Everything the reference backend can be told, with the values it uses when told nothing.
#include <chrono>
#include <cstddef>
#include <string>

#include "backend/PasswordHasher.hpp"

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "0.0.0"
#endif

namespace orv {

struct BackendConfig {
    std::string listenHost = "127.0.0.1";
    int listenPort = 8080;  ///< 0 picks a free port
    /// "sqlite:PATH" or a "postgresql://" URL.
    std::string database = "sqlite:orvane-backend.sqlite3";
    /// Returned by the version check; the game compares it with its own version exactly.
    std::string versionText = ORVANE_VERSION;
    std::string tlsCert;  ///< PEM files; both given means HTTPS
    std::string tlsKey;
    /// Request threads, which are also the PostgreSQL connections. An idle keep-alive client
    /// holds a thread for up to the 2 s keep-alive timeout, so allow some per active player.
    int threads = 16;

    HashCost hashCost = HashCost::Interactive;
    /// Password hashes computed at once; 0 means half the request threads, at most 4.
    int hashConcurrency = 0;
    /// Login and registration attempts per address: `authBurst` at once, `authPerMinute` more a
    /// minute.
    double authPerMinute = 10;
    double authBurst = 10;

    std::size_t maxRequestBytes = 16 * 1024;
    std::size_t maxSpeechChars = 500;
    std::chrono::seconds sessionLifetime{7 * 24 * 3600};
    std::size_t maxSessions = 100000;
    std::size_t maxSpeechClips = 4096;
    std::size_t maxSpeechBytes = 64 * 1024 * 1024;
    std::chrono::seconds speechClipLifetime{600};
    /// New accounts start with these coins (guests get 100 on the device).
    double startingMoney = 100;
};

}  // namespace orv
