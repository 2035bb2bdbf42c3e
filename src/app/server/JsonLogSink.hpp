#pragma once
// Log lines as JSON objects, one a line on stderr, for a log collector:
// {"time":"2026-01-31T12:00:00.000Z","level":"info","message":"..."}. Every byte of the line
// is escaped; bytes that are not UTF-8 become U+FFFD.
#include "core/Log.hpp"

namespace orv {

class JsonLogSink final : public LogSink {
public:
    explicit JsonLogSink(LogLevel minimum = LogLevel::Console) : minimum_(minimum) {}
    void Write(LogLevel level, std::string_view line) override;
    /// The JSON object for one line at the current time (without the line end).
    static std::string Format(LogLevel level, std::string_view line);

private:
    LogLevel minimum_;
};

}  // namespace orv
