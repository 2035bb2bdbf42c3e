/*
 * Turns timestamped arrivals and departures into link figures. Received and Sent append to two
 * queues and trim old entries, while gaps and jitter are kept as running values; Quality derives
 * rates, loss and silence from the queues. Successive `now` values must not go backwards, since
 * trimming stops at the first recent entry.
 */
#include "net/LinkMeter.hpp"

#include <algorithm>
#include <cmath>

namespace orv::net {

void LinkMeter::Reset() {
    *this = LinkMeter{};
}

void LinkMeter::Trim(double now) {
    while (!arrivals_.empty() && now - arrivals_.front().at > kLossWindowSeconds)
        arrivals_.pop_front();
    while (!departures_.empty() && now - departures_.front().at > kWindowSeconds)
        departures_.pop_front();
}

void LinkMeter::Received(double now, std::uint64_t number, std::size_t bytes) {
    // With 10 as the newest, number 14 adds 14 - 10 - 1 = 3. The first datagram only sets where
    // the numbering starts.
    if (number > newest_ + 1 && newest_ != 0) gaps_ += number - newest_ - 1;
    newest_ = std::max(newest_, number);
    if (lastArrival_ >= 0.0) {
        // Interarrival jitter as RTP measures it: a running mean of how far each spacing
        // strays from the usual one.
        const double spacing = now - lastArrival_;
        meanSpacing_ =
            meanSpacing_ == 0.0 ? spacing : meanSpacing_ + (spacing - meanSpacing_) / 16.0;
        // The mean has already moved: from 20 ms, a 36 ms spacing makes it 21 ms, and the 15 ms
        // deviation lifts a jitter of 0 to about 0.94 ms.
        jitter_ += (std::abs(spacing - meanSpacing_) - jitter_) / 16.0;
    }
    lastArrival_ = now;
    arrivals_.push_back({now, number, bytes});
    Trim(now);
}

void LinkMeter::Sent(double now, std::size_t bytes) {
    departures_.push_back({now, bytes});
    Trim(now);
}

LinkQuality LinkMeter::Quality(double now, double rttSeconds) const {
    LinkQuality q;
    q.rttMs = rttSeconds * 1000.0;
    q.jitterMs = jitter_ * 1000.0;
    q.gaps = gaps_;
    std::uint64_t lowest = 0, highest = 0;
    std::size_t counted = 0;
    double previous = -1.0;
    for (const Arrival& a : arrivals_) {
        // Quality is const and cannot trim, so entries expired since the last call are skipped
        // here.
        if (now - a.at > kLossWindowSeconds) continue;
        if (counted == 0 || a.number < lowest) lowest = a.number;
        highest = std::max(highest, a.number);
        ++counted;
        if (now - a.at > kWindowSeconds) continue;
        q.bytesInPerSecond += static_cast<double>(a.bytes);
        if (previous >= 0.0) q.worstGapMs = std::max(q.worstGapMs, (a.at - previous) * 1000.0);
        previous = a.at;
    }
    // Silence up to now counts too: a dead link shows as one long gap.
    if (lastArrival_ >= 0.0) q.worstGapMs = std::max(q.worstGapMs, (now - lastArrival_) * 1000.0);
    for (const Departure& d : departures_)
        if (now - d.at <= kWindowSeconds) q.bytesOutPerSecond += static_cast<double>(d.bytes);
    q.bytesInPerSecond /= kWindowSeconds;
    q.bytesOutPerSecond /= kWindowSeconds;
    if (counted >= 2) {
        const double expected = static_cast<double>(highest - lowest + 1);
        // Numbers 101 to 110 with 8 arrivals give 20 %. Duplicates can push the count past the
        // expected number; the clamp then holds the loss at 0.
        q.lossPercent =
            std::clamp(100.0 * (1.0 - static_cast<double>(counted) / expected), 0.0, 100.0);
    }
    return q;
}

}  // namespace orv::net
