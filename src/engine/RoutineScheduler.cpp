/*
 * Drives coroutines and delayed calls against the clock last given to Run or SetClock. Start
 * resumes a routine up to its first suspension and stores it only if it is still unfinished; Run
 * then resumes the stored routines whose wait is over, and afterwards makes the delayed calls that
 * have come due. Stopping or cancelling marks entries dead rather than erasing them, and Compact
 * removes them at the end of Run, so indices stay valid throughout a pass.
 */
#include "engine/RoutineScheduler.hpp"

#include <algorithm>
#include <cstdio>
#include <exception>

namespace orv {

void Routine::promise_type::unhandled_exception() {
    // Game code does not throw; an escaping exception is a programming error.
    std::fputs("orvane: exception escaped a routine\n", stderr);
    std::terminate();
}

namespace detail {
double SchedulerNow(const RoutineScheduler* s) {
    return s ? s->now() : 0.0;
}
std::uint64_t SchedulerFrame(const RoutineScheduler* s) {
    return s ? s->frame() : 0;
}
}  // namespace detail

RoutineScheduler::~RoutineScheduler() {
    for (auto& e : entries_) {
        if (!e.dead && e.handle) e.handle.destroy();
    }
}

RoutineId RoutineScheduler::Start(std::uint64_t owner, Routine routine) {
    if (!routine.IsValid()) return 0;
    auto h = routine.Release();
    // Set before the resume: awaiters read the clock through this pointer when they suspend, and
    // would see time 0 and frame 0 without it.
    h.promise().scheduler = this;
    const RoutineId id = ++lastId_;
    // Run to the first suspension. Nested starts are fine: this frame is not in entries_ yet.
    const RoutineId outer = running_;
    // Saved because a routine may start another: while 7 starts 8, running_ goes 7, 8, 7, and a
    // stop of 8 must not be taken for a stop of 7.
    const bool outerStop = stopRunning_;
    running_ = id;
    stopRunning_ = false;
    h.resume();
    const bool stopped = stopRunning_;
    running_ = outer;
    stopRunning_ = outerStop;
    // The final suspend keeps a finished frame allocated, so it has to be destroyed by hand.
    if (h.done() || stopped) {
        h.destroy();
        return 0;
    }
    entries_.push_back({id, owner, h});
    return id;
}

void RoutineScheduler::Kill(Entry& e) {
    if (e.dead) return;
    if (e.id == running_) {
        // A routine stopping itself (or its owner being dropped from inside it): finish the
        // resume first, then destroy the frame.
        stopRunning_ = true;
        return;
    }
    // Marked first, because destroying the frame runs its locals' destructors, and one that stops
    // this routine again must not destroy it twice.
    e.dead = true;
    if (e.handle) e.handle.destroy();
    e.handle = {};
}

void RoutineScheduler::Stop(RoutineId id) {
    if (id == 0) return;
    if (id == running_) {
        stopRunning_ = true;
        return;
    }
    for (auto& e : entries_) {
        if (e.id == id) Kill(e);
    }
}

void RoutineScheduler::StopOwnerRoutines(std::uint64_t owner) {
    for (auto& e : entries_) {
        if (e.owner == owner) Kill(e);
    }
}

void RoutineScheduler::DropOwner(std::uint64_t owner) {
    for (auto& e : entries_) {
        if (e.owner == owner) Kill(e);
    }
    for (auto& d : delayed_) {
        if (d.owner == owner) d.dead = true;
    }
}

std::size_t RoutineScheduler::RoutineCount(std::uint64_t owner) const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(),
                      [&](const Entry& e) { return !e.dead && (owner == 0 || e.owner == owner); }));
}

void RoutineScheduler::Invoke(std::uint64_t owner, std::string name, double delay,
                              std::function<void()> fn, double repeatRate) {
    // A negative delay counts as 0, yet the call still waits for a later frame, since Run demands
    // scheduledFrame < frame_.
    delayed_.push_back({owner, std::move(name), now_ + std::max(0.0, delay), repeatRate, frame_,
                        ++delayedOrder_, std::move(fn)});
}

void RoutineScheduler::CancelInvoke(std::uint64_t owner, std::string_view name) {
    for (auto& d : delayed_) {
        // An empty name matches all of the owner's calls.
        if (d.owner == owner && (name.empty() || d.name == name)) d.dead = true;
    }
}

bool RoutineScheduler::IsInvoking(std::uint64_t owner, std::string_view name) const {
    return std::any_of(delayed_.begin(), delayed_.end(), [&](const Delayed& d) {
        return !d.dead && d.owner == owner && (name.empty() || d.name == name);
    });
}

bool RoutineScheduler::Due(const RoutineWait& w) const {
    if (frame_ <= w.suspendedFrame) return false;
    switch (w.kind) {
        case RoutineWait::Kind::None:
        case RoutineWait::Kind::NextFrame:
            return true;
        case RoutineWait::Kind::Seconds:
            return now_ >= w.resumeAt;
        case RoutineWait::Kind::Condition:
            return !w.ready || w.ready();
    }
    return true;
}

void RoutineScheduler::Run(double now, std::uint64_t frame) {
    now_ = now;
    frame_ = frame;
    // Entries started during this pass are appended and wait for a later frame.
    const std::size_t count = entries_.size();
    for (std::size_t i = 0; i < count; ++i) {
        if (entries_[i].dead) continue;
        auto h = entries_[i].handle;
        if (!Due(h.promise().wait)) continue;
        // Cleared before the resume, because the routine's next co_await writes its new wait while
        // h.resume() runs.
        h.promise().wait = {};
        running_ = entries_[i].id;
        stopRunning_ = false;
        h.resume();
        running_ = 0;
        // entries_ may have grown (and moved) during the resume.
        Entry& e = entries_[i];
        if (h.done() || stopRunning_) {
            e.dead = true;
            h.destroy();
            e.handle = {};
        }
        stopRunning_ = false;
    }

    // Delayed calls, in order of due time, then of scheduling.
    std::vector<std::size_t> due;
    for (std::size_t i = 0; i < delayed_.size(); ++i) {
        const Delayed& d = delayed_[i];
        if (!d.dead && d.scheduledFrame < frame_ && now_ >= d.dueAt) due.push_back(i);
    }
    std::sort(due.begin(), due.end(), [&](std::size_t a, std::size_t b) {
        if (delayed_[a].dueAt != delayed_[b].dueAt) return delayed_[a].dueAt < delayed_[b].dueAt;
        return delayed_[a].order < delayed_[b].order;
    });
    for (std::size_t i : due) {
        if (delayed_[i].dead) continue;  // cancelled by an earlier call
        // Copied out, since the call may schedule more and reallocate delayed_, which would move
        // the function while it runs.
        auto fn = delayed_[i].fn;
        if (delayed_[i].repeatRate > 0.0) {
            // Counted from the due time, not from now, so lateness does not add up: rate 0.5, due
            // at 1.0 and run at 1.2 gives 1.5. With scheduledFrame renewed, a call that has fallen
            // behind catches up at one run per frame.
            delayed_[i].dueAt += delayed_[i].repeatRate;
            delayed_[i].scheduledFrame = frame_;
        } else {
            delayed_[i].dead = true;
        }
        fn();
    }
    Compact();
}

void RoutineScheduler::Compact() {
    std::erase_if(entries_, [](const Entry& e) { return e.dead; });
    std::erase_if(delayed_, [](const Delayed& d) { return d.dead; });
}

}  // namespace orv
