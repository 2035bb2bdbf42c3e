/*
 * Keeps frame timings in two forms: a queue of raw samples trimmed by age, and two histograms that
 * cover the whole run in fixed memory. Record feeds both, and takes each spacing from the previous
 * start, so frames must arrive in time order. Recent sorts the raw samples, while Whole reads its
 * percentiles from the bins.
 */
#include "engine/FrameMeter.hpp"

#include <algorithm>
#include <vector>

namespace orv {

namespace {
// Takes a copy so that sorting leaves the caller's order alone. The index rounds to the nearest:
// four values at p = 0.5 give index 2, the upper of the middle pair.
double Quantile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const auto i = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}
}  // namespace

void FrameMeter::Add(std::array<std::uint32_t, kBins>& bins, double seconds) {
    // Seconds become tenths of a millisecond, so 0.01675 s lands in bin 167. Negative times count
    // as zero.
    const double tenths = std::max(0.0, seconds * 10000.0);
    ++bins[std::min(kBins - 1, static_cast<std::size_t>(tenths))];
}

double FrameMeter::Percentile(const std::array<std::uint32_t, kBins>& bins, std::uint64_t count,
                              double p) {
    if (count == 0) return 0.0;
    // Zero-based rank; the walk stops at the bin whose running total passes it and returns that
    // bin's middle, 16.75 ms for bin 167.
    const auto rank = static_cast<std::uint64_t>(p * static_cast<double>(count - 1));
    std::uint64_t seen = 0;
    for (std::size_t i = 0; i < kBins; ++i) {
        seen += bins[i];
        if (seen > rank) return (static_cast<double>(i) + 0.5) * 0.1;
    }
    return static_cast<double>(kBins) * 0.1;
}

void FrameMeter::Record(double start, double workSeconds) {
    if (frames_ == 0) first_ = start;
    // The first frame has no predecessor, so there is one spacing fewer than frames.
    if (frames_ > 0) Add(spacingBins_, start - last_);
    Add(workBins_, workSeconds);
    ++frames_;
    last_ = start;
    recent_.push_back({start, workSeconds});
    while (!recent_.empty() && start - recent_.front().start > kWindowSeconds) recent_.pop_front();
}

FrameFigures FrameMeter::Recent() const {
    FrameFigures f;
    f.frames = recent_.size();
    if (recent_.empty()) return f;
    std::vector<double> work, spacing;
    for (std::size_t i = 0; i < recent_.size(); ++i) {
        work.push_back(recent_[i].work * 1000.0);
        if (i > 0) spacing.push_back((recent_[i].start - recent_[i - 1].start) * 1000.0);
    }
    f.workMsMedian = Quantile(work, 0.5);
    f.workMsP95 = Quantile(work, 0.95);
    f.frameMsMedian = Quantile(spacing, 0.5);
    const double span = recent_.back().start - recent_.front().start;
    // Counts intervals, not frames: starts at 0, 0.02 and 0.04 s give 2 / 0.04 = 50. A single
    // frame has no span and leaves fps at 0.
    if (span > 0.0) f.fps = static_cast<double>(recent_.size() - 1) / span;
    return f;
}

FrameFigures FrameMeter::Whole() const {
    FrameFigures f;
    f.frames = frames_;
    f.workMsMedian = Percentile(workBins_, frames_, 0.5);
    f.workMsP95 = Percentile(workBins_, frames_, 0.95);
    if (frames_ > 1) f.frameMsMedian = Percentile(spacingBins_, frames_ - 1, 0.5);
    if (last_ > first_) f.fps = static_cast<double>(frames_ - 1) / (last_ - first_);
    return f;
}

}  // namespace orv
