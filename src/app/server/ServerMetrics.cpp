/*
 * Collects the times of relay steps and renders them with the relay's counters as one Prometheus
 * page. AddStep accumulates and Render only reads, resetting nothing, so repeated scrapes see
 * running totals. Neither takes a lock, so calls must not overlap across threads. The relay's
 * counters are sorted by name: JoinReason picks out join refusals, IsTraffic leaves out those
 * handled elsewhere, and the rest are reported by kind, so a new counter in RelayCounters appears
 * without a change here.
 */
#include "ServerMetrics.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "MetricsServer.hpp"

namespace orv {

namespace {
// Counters of the relay that are not refusals have metrics of their own.
bool IsTraffic(const char* name) {
    // The spelling must match the names RelayCounters gives; a traffic counter missing here would
    // be reported as a refusal.
    for (const char* t : {"datagramsReceived", "datagramsSent", "bytesReceived", "bytesSent",
                          "heldState", "refusedJoins"})
        if (std::strcmp(name, t) == 0) return true;
    return false;
}
// Join refusals by reason: "refusedFull" is the reason "full"; empty for other counters.
std::string JoinReason(const char* name) {
    // Two names carry the prefix without being a reason. refusedSpawns then counts among the
    // general refusals, while refusedJoins is kept out of them by IsTraffic.
    if (std::strncmp(name, "refused", 7) != 0 || std::strcmp(name, "refusedSpawns") == 0 ||
        std::strcmp(name, "refusedJoins") == 0)
        return {};
    std::string reason = name + 7;
    // The cast matters: tolower is undefined for a negative char other than EOF.
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}
}  // namespace

void ServerMetrics::AddStep(double seconds) {
    ++steps_;
    stepSeconds_ += seconds;
    slowest_ = std::max(slowest_, seconds);
    // Only the first bucket that fits is counted, which relies on ascending bounds: 0.0003 s goes
    // to the 0.0005 bucket. A step over 0.05 s fits none and shows only in steps_, the sum and the
    // maximum.
    for (std::size_t i = 0; i < kStepBuckets.size(); ++i) {
        if (seconds <= kStepBuckets[i]) {
            ++buckets_[i];
            break;
        }
    }
}

std::string ServerMetrics::Render(const net::Relay& relay, int maxPlayers, double uptimeSeconds,
                                  const std::string& version) const {
    // Copied once, so the figures taken from it below belong to the same moment.
    const net::RelayStats s = relay.stats();
    PrometheusText p;
    p.Family("orvane_server_info", "gauge", "The server's version.")
        .Sample("orvane_server_info", 1, "version=\"" + PrometheusText::Escape(version) + "\"");
    p.Family("orvane_server_up_seconds", "gauge", "Seconds since the server started.")
        .Sample("orvane_server_up_seconds", uptimeSeconds);
    p.Family("orvane_server_players", "gauge", "Players in the battle.")
        .Sample("orvane_server_players", static_cast<double>(relay.Peers().size()));
    p.Family("orvane_server_max_players", "gauge", "Players allowed at once.")
        .Sample("orvane_server_max_players", maxPlayers);
    p.Family("orvane_server_objects", "gauge", "Live networked objects.")
        .Sample("orvane_server_objects", static_cast<double>(relay.objectCount()));
    p.Family("orvane_server_datagrams_received_total", "counter", "Datagrams received.")
        .Sample("orvane_server_datagrams_received_total", static_cast<double>(s.datagramsReceived));
    p.Family("orvane_server_datagrams_sent_total", "counter", "Datagrams sent.")
        .Sample("orvane_server_datagrams_sent_total", static_cast<double>(s.datagramsSent));
    p.Family("orvane_server_received_bytes_total", "counter", "Datagram bytes received.")
        .Sample("orvane_server_received_bytes_total", static_cast<double>(s.bytesReceived));
    p.Family("orvane_server_sent_bytes_total", "counter", "Datagram bytes sent.")
        .Sample("orvane_server_sent_bytes_total", static_cast<double>(s.bytesSent));
    p.Family("orvane_server_held_state_total", "counter",
             "State entries that waited for their object's spawn.")
        .Sample("orvane_server_held_state_total", static_cast<double>(s.heldState));
    const auto counters = net::RelayCounters(s);
    p.Family("orvane_server_joins_refused_total", "counter", "Handshakes refused, by reason.");
    // The format wants a family's samples together under its header, hence one pass over the
    // counters for each of the two families.
    for (const auto& [name, value] : counters)
        if (const std::string reason = JoinReason(name); !reason.empty())
            p.Sample("orvane_server_joins_refused_total", static_cast<double>(value),
                     "reason=\"" + reason + "\"");
    p.Family("orvane_server_refusals_total", "counter",
             "Messages, peers and links the relay refused or let go, by kind.");
    for (const auto& [name, value] : counters)
        if (!IsTraffic(name) && JoinReason(name).empty())
            p.Sample("orvane_server_refusals_total", static_cast<double>(value),
                     "kind=\"" + std::string(name) + "\"");
    p.Family("orvane_server_step_seconds", "histogram",
             "Time of one relay step (receive and send).");
    // Prometheus buckets count everything up to their bound, so the separate counts are summed on
    // the way: 3, 2, 0 become 3, 5, 5.
    std::uint64_t cumulative = 0;
    for (std::size_t i = 0; i < kStepBuckets.size(); ++i) {
        cumulative += buckets_[i];
        char bound[32];
        // %g gives short labels such as 0.00025. A bound under 0.0001 would come out in exponent
        // form.
        std::snprintf(bound, sizeof bound, "%g", kStepBuckets[i]);
        p.Sample("orvane_server_step_seconds_bucket", static_cast<double>(cumulative),
                 "le=\"" + std::string(bound) + "\"");
    }
    // The +Inf bucket has to equal the count below; steps_ also includes the steps beyond the last
    // bound.
    p.Sample("orvane_server_step_seconds_bucket", static_cast<double>(steps_), "le=\"+Inf\"");
    p.Sample("orvane_server_step_seconds_sum", stepSeconds_);
    p.Sample("orvane_server_step_seconds_count", static_cast<double>(steps_));
    // A histogram has no maximum, so it is a gauge family of its own.
    p.Family("orvane_server_step_seconds_max", "gauge", "The slowest step so far.")
        .Sample("orvane_server_step_seconds_max", slowest_);
    return p.text();
}

}  // namespace orv
