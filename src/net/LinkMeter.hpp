#pragma once
// What a peer can tell of its link to the relay, for the HUD: round trip, loss of the
// relay's datagrams (from the gaps in their numbers), arrival jitter, bytes each way per
// second and the longest silence between datagrams. Fed by the session as datagrams come and
// go; time is passed in.
#include <cstdint>
#include <deque>

namespace orv::net {

struct LinkQuality {
    double rttMs = 0.0;
    double lossPercent = 0.0;  ///< of the relay's datagrams over the last kLossWindowSeconds
    /// Of this peer's datagrams, as the relay's acknowledgements tell (set by the session).
    double outLossPercent = 0.0;
    double jitterMs = 0.0;  ///< smoothed variation of the spacing between arrivals
    double bytesInPerSecond = 0.0;
    double bytesOutPerSecond = 0.0;
    double worstGapMs = 0.0;  ///< longest time between two arrivals over the last seconds
    std::uint64_t gaps = 0;   ///< datagrams missing from the numbering, since the start
};

class LinkMeter {
public:
    /// Rates, jitter and gaps look at the last seconds.
    static constexpr double kWindowSeconds = 2.0;
    /// Loss looks further back: a share of a few hundred datagrams, not of a hundred, so that
    /// a steady 20 % reads as 20 % give or take a few, not anywhere from 10 to 30.
    static constexpr double kLossWindowSeconds = 6.0;

    /// A datagram of `bytes` numbered `number` (without wrapping) arrived at `now`.
    void Received(double now, std::uint64_t number, std::size_t bytes);
    /// A datagram of `bytes` left at `now`.
    void Sent(double now, std::size_t bytes);
    /// The figures as of `now`, with the link's smoothed round trip in seconds.
    LinkQuality Quality(double now, double rttSeconds) const;
    /// Forgets the link (a new one numbers its datagrams afresh).
    void Reset();

private:
    struct Arrival {
        double at;
        std::uint64_t number;
        std::size_t bytes;
    };
    struct Departure {
        double at;
        std::size_t bytes;
    };
    void Trim(double now);

    std::deque<Arrival> arrivals_;
    std::deque<Departure> departures_;
    std::uint64_t newest_ = 0;
    std::uint64_t gaps_ = 0;
    double lastArrival_ = -1.0;
    double meanSpacing_ = 0.0;
    double jitter_ = 0.0;
};

}  // namespace orv::net
