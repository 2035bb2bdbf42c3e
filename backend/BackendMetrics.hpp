#pragma once
// What the backend counts for its operators, written out in the Prometheus text format:
// requests by route and status, their latency, saves, sessions and rate-limit refusals.
// Recording is a few atomic adds or one short lock; nothing here allocates per request
// beyond the first sight of a status code.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace orv {

class BackendMetrics {
public:
    /// The routes the backend serves; every other path counts as "other", so a client
    /// inventing paths cannot grow the label set.
    static constexpr std::array<std::string_view, 9> kRoutes = {"/Orvane/checkpass.php",
                                                                "/Orvane/CreateNewUser.php",
                                                                "/Orvane/checkver.php",
                                                                "/Orvane/SaveData.php",
                                                                "/tts/tts.php",
                                                                "/tts/output.mp3",
                                                                "/healthz",
                                                                "/battle",
                                                                "other"};
    /// Upper bounds of the latency histogram's buckets, in seconds.
    static constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                        0.1,   0.25,   0.5,   1,    2.5,   10};
    enum class Limit { LoginAttempts, LoginAddress, LoginAccount, Register, Speech, kCount };
    enum class Save { Ok, Failed, Refused, kCount };

    /// One answered request.
    void Answered(std::string_view path, int status, double seconds);
    void Limited(Limit which) { limited_[static_cast<std::size_t>(which)]++; }
    void Saved(Save outcome) { saves_[static_cast<std::size_t>(outcome)]++; }
    void SessionCreated() { sessionsCreated_++; }

    /// Values read at the moment of a scrape.
    struct Gauges {
        std::size_t openConnections = 0;
        std::size_t cachedSessions = 0;
        std::int64_t liveSessions = -1;  ///< in the database; -1 when it could not be counted
        bool databaseUp = false;
    };
    /// The whole exposition, in the Prometheus text format (version 0.0.4).
    [[nodiscard]] std::string Render(const Gauges& gauges) const;

private:
    struct RouteStats {
        std::array<std::atomic<std::uint64_t>, kBuckets.size()> buckets{};
        std::atomic<std::uint64_t> count{0};
        std::atomic<std::uint64_t> sumMicros{0};
    };
    static std::size_t RouteIndex(std::string_view path);

    std::array<RouteStats, kRoutes.size()> routes_{};
    mutable std::mutex statusMutex_;
    std::map<std::pair<std::size_t, int>, std::uint64_t> byStatus_;
    std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Limit::kCount)> limited_{};
    std::array<std::atomic<std::uint64_t>, static_cast<std::size_t>(Save::kCount)> saves_{};
    std::atomic<std::uint64_t> sessionsCreated_{0};
};

}  // namespace orv
