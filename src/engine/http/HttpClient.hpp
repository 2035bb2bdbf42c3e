#pragma once
// The HTTP client the game sees: form POSTs and GETs that complete later, delivered on the
// thread that polls the client (the main thread, once a frame), in completion order.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/http/HttpForm.hpp"

namespace orv {

/// How a transfer ended.
struct HttpResult {
    /// Completed without a connection error and with a status below 400.
    bool succeeded = false;
    /// The HTTP status, 0 when no reply arrived.
    long status = 0;
    /// What went wrong, when not `succeeded`: the transport's description of a connection
    /// error, or the status line ("HTTP/1.1 403 Forbidden") of an error reply.
    std::string error;
    /// The reply body (also for error replies).
    std::string body;
};

using HttpCallback = std::function<void(HttpResult&)>;

class HttpClient {
public:
    virtual ~HttpClient() = default;

    /// Sends `form` as an "application/x-www-form-urlencoded" POST to `url` at once.
    /// `done` runs from a later Poll.
    virtual void Post(std::string_view url, const HttpForm& form, HttpCallback done) = 0;
    /// Sends a GET of `url`; the body is the raw bytes of the reply.
    virtual void Get(std::string_view url, HttpCallback done) = 0;
    /// Moves every transfer on and runs the callbacks of those that finished, in the order
    /// they finished. Callbacks may start new requests.
    virtual void Poll() = 0;
    /// Requests started and not yet delivered.
    [[nodiscard]] virtual std::size_t InFlight() const = 0;
};

}  // namespace orv
