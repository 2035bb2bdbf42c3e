#pragma once
// A quick start-up check that a configured backend answers at all, so that a mistyped or
// unreachable address is told at once rather than at the first login or save.
#include <chrono>
#include <string>

namespace orv {

/// True when an HTTP(S) request to `baseUrl` gets any HTTP answer (any status) within
/// `timeout`; otherwise false with the reason in `why`.
[[nodiscard]] bool BackendAnswers(const std::string& baseUrl, std::chrono::milliseconds timeout,
                                  std::string& why);

}  // namespace orv
