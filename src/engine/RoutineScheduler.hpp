#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Routine.hpp"

namespace orv {

/// Runs routines and delayed calls for one runtime. Each entry has an owner key (a
/// component's serial); dropping the owner drops its entries.
class RoutineScheduler {
public:
    RoutineScheduler() = default;
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;
    ~RoutineScheduler();

    /// Starts `routine` for `owner`, running it to its first suspension. Returns 0 when it
    /// finished at once.
    RoutineId Start(std::uint64_t owner, Routine routine);
    /// Stops one routine; a routine may stop itself.
    void Stop(RoutineId id);
    /// Stops every routine of `owner`, keeping its delayed calls.
    void StopOwnerRoutines(std::uint64_t owner);
    /// Drops every routine and delayed call of `owner`.
    void DropOwner(std::uint64_t owner);
    /// Number of live routines of `owner` (all owners when 0).
    std::size_t RoutineCount(std::uint64_t owner = 0) const;

    /// Calls `fn` once `delay` seconds of game time from now (in a later frame).
    void Invoke(std::uint64_t owner, std::string name, double delay, std::function<void()> fn,
                double repeatRate = -1.0);
    void CancelInvoke(std::uint64_t owner, std::string_view name);
    bool IsInvoking(std::uint64_t owner, std::string_view name) const;

    /// Resumes the routines and calls the delayed calls that are due at `now`, in `frame`.
    void Run(double now, std::uint64_t frame);

    double now() const { return now_; }
    std::uint64_t frame() const { return frame_; }
    /// Sets the clock seen by routines started outside Run (by Update, fixed steps, tests).
    void SetClock(double now, std::uint64_t frame) {
        now_ = now;
        frame_ = frame;
    }

private:
    struct Entry {
        RoutineId id;
        std::uint64_t owner;
        Routine::HandleType handle;
        bool dead = false;
    };
    struct Delayed {
        std::uint64_t owner;
        std::string name;
        double dueAt;
        double repeatRate;
        std::uint64_t scheduledFrame;
        std::uint64_t order;
        std::function<void()> fn;
        bool dead = false;
    };
    bool Due(const RoutineWait& w) const;
    void Kill(Entry& e);
    void Compact();

    std::vector<Entry> entries_;
    std::vector<Delayed> delayed_;
    RoutineId lastId_ = 0;
    std::uint64_t delayedOrder_ = 0;
    RoutineId running_ = 0;
    bool stopRunning_ = false;
    double now_ = 0.0;
    std::uint64_t frame_ = 0;
};

}  // namespace orv
