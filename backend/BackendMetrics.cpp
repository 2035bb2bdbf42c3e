/*
 * Counts what the backend answers and writes the totals as Prometheus text. Request threads record
 * through Answered and the small inline counters; a scrape calls Render, which reads the same
 * counters while requests go on. Most counters are independent atomics, so a scrape is no snapshot
 * of one instant; only the route and status map needs the mutex. Nothing is reset by a scrape, and
 * values that are not counted here arrive in Gauges.
 */
#include "backend/BackendMetrics.hpp"

#include <cstdio>

#ifndef ORVANE_VERSION
#define ORVANE_VERSION "0.0.0"
#endif

namespace orv {
namespace {

// Label values indexed by the enum, so the order must follow Limit exactly. The array takes its
// size from kCount: an enumerator added without a name here would leave a null pointer for Render
// to append.
constexpr std::array<const char*, static_cast<std::size_t>(BackendMetrics::Limit::kCount)>
    kLimitNames = {"login_attempts", "login_failures_address", "login_failures_account", "register",
                   "speech"};
constexpr std::array<const char*, static_cast<std::size_t>(BackendMetrics::Save::kCount)>
    kSaveNames = {"ok", "failed", "refused"};

// `%.9g` drops trailing zeros, so the bound 0.0025 is printed as `0.0025` and 10 as `10`;
// std::to_string would give `0.002500`.
std::string Number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// Name and help are written unescaped, so neither may contain a line break.
void Header(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

}  // namespace

std::size_t BackendMetrics::RouteIndex(std::string_view path) {
    // Stops before the last entry, the catch-all, whose index is returned when no route matches
    // exactly.
    for (std::size_t i = 0; i + 1 < kRoutes.size(); ++i)
        if (kRoutes[i] == path) return i;
    return kRoutes.size() - 1;
}

void BackendMetrics::Answered(std::string_view path, int status, double seconds) {
    const std::size_t route = RouteIndex(path);
    RouteStats& r = routes_[route];
    // Only the first bucket that fits is raised: 0.003 s goes to the 0.005 bucket alone, and
    // Render adds the buckets up. A request slower than 10 s lands in none and shows only in the
    // count.
    for (std::size_t b = 0; b < kBuckets.size(); ++b)
        if (seconds <= kBuckets[b]) {
            r.buckets[b]++;
            break;
        }
    r.count++;
    // Whole microseconds keep the sum in an integer atomic: 0.25 s adds 250000, and Render divides
    // by 1e6 again. A negative duration adds 0.
    r.sumMicros += static_cast<std::uint64_t>(seconds > 0 ? seconds * 1e6 : 0);
    std::lock_guard lock(statusMutex_);
    ++byStatus_[{route, status}];
}

std::string BackendMetrics::Render(const Gauges& g) const {
    std::string out;
    out.reserve(8192);
    Header(out, "orvane_backend_info", "gauge", "The backend's version.");
    out += "orvane_backend_info{version=\"" ORVANE_VERSION "\"} 1\n";

    Header(out, "orvane_backend_requests_total", "counter",
           "Requests answered, by route and status.");
    {
        std::lock_guard lock(statusMutex_);
        for (const auto& [key, n] : byStatus_)
            out += "orvane_backend_requests_total{route=\"" + std::string(kRoutes[key.first]) +
                   "\",status=\"" + std::to_string(key.second) + "\"} " + std::to_string(n) + "\n";
    }

    Header(out, "orvane_backend_request_duration_seconds", "histogram",
           "Time from a request's arrival to its answer being queued, by route.");
    for (std::size_t i = 0; i < kRoutes.size(); ++i) {
        const RouteStats& r = routes_[i];
        const std::string route = std::string(kRoutes[i]);
        // The format wants each bucket to include the smaller ones: stored 2, 0, 3 is written as
        // 2, 2, 5.
        std::uint64_t cumulative = 0;
        for (std::size_t b = 0; b < kBuckets.size(); ++b) {
            cumulative += r.buckets[b];
            out += "orvane_backend_request_duration_seconds_bucket{route=\"" + route + "\",le=\"" +
                   Number(kBuckets[b]) + "\"} " + std::to_string(cumulative) + "\n";
        }
        // Read once, so that the `+Inf` bucket and the `_count` line show the same number, as the
        // format requires.
        const std::uint64_t count = r.count;
        out += "orvane_backend_request_duration_seconds_bucket{route=\"" + route +
               "\",le=\"+Inf\"} " + std::to_string(count) + "\n";
        out += "orvane_backend_request_duration_seconds_sum{route=\"" + route + "\"} " +
               Number(static_cast<double>(r.sumMicros) / 1e6) + "\n";
        out += "orvane_backend_request_duration_seconds_count{route=\"" + route + "\"} " +
               std::to_string(count) + "\n";
    }

    Header(out, "orvane_backend_saves_total", "counter",
           "Progress saves: ok (committed), failed (storage error), refused (not logged in, "
           "another player, bad fields).");
    for (std::size_t i = 0; i < kSaveNames.size(); ++i)
        out += std::string("orvane_backend_saves_total{result=\"") + kSaveNames[i] + "\"} " +
               std::to_string(saves_[i].load()) + "\n";

    Header(out, "orvane_backend_sessions_created_total", "counter",
           "Login sessions handed out by this process.");
    out +=
        "orvane_backend_sessions_created_total " + std::to_string(sessionsCreated_.load()) + "\n";
    Header(out, "orvane_backend_sessions_cached", "gauge",
           "Login sessions this process holds in its cache.");
    out += "orvane_backend_sessions_cached " + std::to_string(g.cachedSessions) + "\n";
    // An unknown count leaves the metric out instead of reporting -1 as a number of sessions.
    if (g.liveSessions >= 0) {
        Header(out, "orvane_backend_sessions_live", "gauge",
               "Unexpired login sessions in the database (every replica's).");
        out += "orvane_backend_sessions_live " + std::to_string(g.liveSessions) + "\n";
    }

    Header(out, "orvane_backend_rate_limited_total", "counter",
           "Requests refused by a rate limit, by limit.");
    for (std::size_t i = 0; i < kLimitNames.size(); ++i)
        out += std::string("orvane_backend_rate_limited_total{limit=\"") + kLimitNames[i] + "\"} " +
               std::to_string(limited_[i].load()) + "\n";

    Header(out, "orvane_backend_open_connections", "gauge", "HTTP connections open now.");
    out += "orvane_backend_open_connections " + std::to_string(g.openConnections) + "\n";
    Header(out, "orvane_backend_database_up", "gauge", "1 when the database answers.");
    out += std::string("orvane_backend_database_up ") + (g.databaseUp ? "1" : "0") + "\n";
    return out;
}

}  // namespace orv
