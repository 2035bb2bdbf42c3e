#pragma once
// Resumable routines: C++20 coroutines owned by a component and resumed by the runtime's
// scheduler once a frame, after Update. A routine runs synchronously up to its first
// `co_await` when started; destroying its owner destroys the routine (and its locals).
//
//     Routine Blink(float period) {
//         for (;;) { co_await Wait(period); Toggle(); }
//     }
//     StartRoutine(Blink(0.5f));
#include <coroutine>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace orv {

class RoutineScheduler;

/// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { None, Seconds, NextFrame, Condition };
    Kind kind = Kind::None;
    double resumeAt = 0.0;             ///< game time, for Seconds
    std::uint64_t suspendedFrame = 0;  ///< a wait never ends in the frame it began
    std::function<bool()> ready;       ///< for Condition
};

class [[nodiscard]] Routine {
public:
    struct promise_type {
        RoutineWait wait;
        RoutineScheduler* scheduler = nullptr;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using HandleType = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(HandleType h) : handle_(h) {}
    Routine(Routine&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    /// Gives up ownership of the coroutine frame (the scheduler takes it).
    HandleType Release() { return std::exchange(handle_, {}); }
    bool IsValid() const { return static_cast<bool>(handle_); }

private:
    HandleType handle_;
};

/// Identifies a started routine, to stop it early. 0 is none.
using RoutineId = std::uint64_t;

namespace detail {
double SchedulerNow(const RoutineScheduler* s);
std::uint64_t SchedulerFrame(const RoutineScheduler* s);
}  // namespace detail

/// `co_await Wait(seconds)`: resumes in the first frame whose game time reaches the deadline,
/// and never in the frame in which the wait began.
struct Wait {
    double seconds;
    explicit Wait(double s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType h) const {
        auto& p = h.promise();
        p.wait.kind = RoutineWait::Kind::Seconds;
        p.wait.resumeAt = detail::SchedulerNow(p.scheduler) + seconds;
        p.wait.suspendedFrame = detail::SchedulerFrame(p.scheduler);
    }
    void await_resume() const noexcept {}
};

/// `co_await NextFrame()`: resumes in the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType h) const {
        auto& p = h.promise();
        p.wait.kind = RoutineWait::Kind::NextFrame;
        p.wait.suspendedFrame = detail::SchedulerFrame(p.scheduler);
    }
    void await_resume() const noexcept {}
};

/// `co_await WaitUntil(pred)`: resumes in the first later frame in which `pred()` is true.
struct WaitUntil {
    std::function<bool()> predicate;
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Routine::HandleType h) {
        auto& p = h.promise();
        p.wait.kind = RoutineWait::Kind::Condition;
        p.wait.ready = std::move(predicate);
        p.wait.suspendedFrame = detail::SchedulerFrame(p.scheduler);
    }
    void await_resume() const noexcept {}
};

/// The result of an asynchronous operation (an HTTP transfer, a decode). The producer keeps a
/// copy and calls Complete on the main thread; a routine `co_await`s it and gets the value.
/// Awaiting a result that is already complete does not suspend.
template <class T>
class Async {
public:
    Async() : state_(std::make_shared<State>()) {}

    void Complete(T value) {
        state_->value = std::move(value);
        state_->done = true;
    }
    bool IsDone() const { return state_->done; }
    /// The value once complete.
    const T& Value() const { return *state_->value; }

    bool await_ready() const noexcept { return state_->done; }
    void await_suspend(Routine::HandleType h) const {
        auto& p = h.promise();
        p.wait.kind = RoutineWait::Kind::Condition;
        p.wait.ready = [s = state_] { return s->done; };
        p.wait.suspendedFrame = detail::SchedulerFrame(p.scheduler);
    }
    T await_resume() const { return *state_->value; }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
    };
    std::shared_ptr<State> state_;
};

}  // namespace orv
