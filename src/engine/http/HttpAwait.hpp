#pragma once
// `co_await PostAsync(http, url, form)` inside a routine: the routine sleeps until the
// transfer finishes and resumes from the client's Poll with the result. When the routine is
// destroyed while it waits (its owner went away), the reply is dropped unhandled.
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

#include "engine/http/HttpClient.hpp"

namespace orv {

class HttpAwaiter {
public:
    struct State {
        std::optional<HttpResult> result;
        std::coroutine_handle<> waiter;
    };

    explicit HttpAwaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
    HttpAwaiter(HttpAwaiter&& other) noexcept : state_(std::move(other.state_)) {}
    HttpAwaiter(const HttpAwaiter&) = delete;
    HttpAwaiter& operator=(const HttpAwaiter&) = delete;
    ~HttpAwaiter() {
        if (state_) state_->waiter = {};
    }

    bool await_ready() const noexcept { return state_->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { state_->waiter = h; }
    HttpResult await_resume() { return std::move(*state_->result); }

    /// The callback that completes `state`; resumes the waiting routine, if any is left.
    static HttpCallback Completer(std::shared_ptr<State> state) {
        return [state = std::move(state)](HttpResult& r) {
            state->result = std::move(r);
            if (auto h = std::exchange(state->waiter, {})) h.resume();
        };
    }

private:
    std::shared_ptr<State> state_;
};

/// Starts the POST now; awaiting the result suspends until it completes.
[[nodiscard]] inline HttpAwaiter PostAsync(HttpClient& http, std::string_view url, const HttpForm& form) {
    auto state = std::make_shared<HttpAwaiter::State>();
    http.Post(url, form, HttpAwaiter::Completer(state));
    return HttpAwaiter(std::move(state));
}

/// Starts the GET now; awaiting the result suspends until it completes.
[[nodiscard]] inline HttpAwaiter GetAsync(HttpClient& http, std::string_view url) {
    auto state = std::make_shared<HttpAwaiter::State>();
    http.Get(url, HttpAwaiter::Completer(state));
    return HttpAwaiter(std::move(state));
}

}  // namespace orv
