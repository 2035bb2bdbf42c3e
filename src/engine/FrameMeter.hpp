#pragma once
// How fast the game draws, for the netgraph and a run's report: each frame's work (from its
// start to the end of its present) and the spacing between frame starts. The platform's frame
// loop feeds it from its own clock; the figures cover the last seconds and the whole run.
#include <array>
#include <cstdint>
#include <deque>

namespace orv {

struct FrameFigures {
    double fps = 0.0;            ///< frames per second (frame starts over the span covered)
    double frameMsMedian = 0.0;  ///< spacing between frame starts, median
    double workMsMedian = 0.0;   ///< one frame's own work, median
    double workMsP95 = 0.0;
    std::uint64_t frames = 0;  ///< frames the figures cover
};

class FrameMeter {
public:
    static constexpr double kWindowSeconds = 2.0;

    /// A frame started at `start` (seconds on the platform's clock) and took `workSeconds`.
    void Record(double start, double workSeconds);
    /// The last kWindowSeconds, as of the latest frame.
    FrameFigures Recent() const;
    /// Every frame since the start (spacings and work to within 0.1 ms).
    FrameFigures Whole() const;

private:
    struct Sample {
        double start;
        double work;
    };
    static constexpr std::size_t kBins = 10000;  // 0.1 ms each, the last one holding the rest
    static void Add(std::array<std::uint32_t, kBins>& bins, double seconds);
    static double Percentile(const std::array<std::uint32_t, kBins>& bins, std::uint64_t count,
                             double p);

    std::deque<Sample> recent_;
    std::array<std::uint32_t, kBins> workBins_{};
    std::array<std::uint32_t, kBins> spacingBins_{};
    std::uint64_t frames_ = 0;
    double first_ = 0.0, last_ = 0.0;
};

}  // namespace orv
