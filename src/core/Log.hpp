#pragma once
// The runtime's log: console, warning and error lines delivered to replaceable sinks.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

enum class LogLevel { Console, Warning, Error };

/// Short name of a level ("info", "warning", "error").
std::string_view LogLevelName(LogLevel level);

/// Receives every line written to a Log it is attached to.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view line) = 0;
};

/// Writes to stderr, optionally with a UTC timestamp and a prefix naming the instance.
class StderrLogSink final : public LogSink {
public:
    explicit StderrLogSink(std::string prefix = {}, bool timestamps = false);
    void Write(LogLevel level, std::string_view line) override;

private:
    std::string prefix_;
    bool timestamps_;
};

/// Keeps every line in memory, for tests. Safe to read while other threads write to it (a
/// server thread's log read by the test's own thread).
class CaptureLogSink final : public LogSink {
public:
    struct Entry {
        LogLevel level;
        std::string text;
    };
    void Write(LogLevel level, std::string_view line) override;
    /// A copy of the lines so far.
    std::vector<Entry> entries() const;
    /// All lines joined with '\n'.
    std::string Text() const;
    /// True when some line contains `needle`.
    bool Contains(std::string_view needle) const;
    /// Number of lines containing `needle`.
    int Count(std::string_view needle) const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

/// One runtime's log. Lines go to every attached sink, in attach order. Thread-safe so that
/// background HTTP or server threads may log, though game code logs from the main thread only.
class Log {
public:
    void Console(std::string_view line) { Write(LogLevel::Console, line); }
    void Warning(std::string_view line) { Write(LogLevel::Warning, line); }
    void Error(std::string_view line) { Write(LogLevel::Error, line); }
    void Write(LogLevel level, std::string_view line);

    void AddSink(std::shared_ptr<LogSink> sink);
    void RemoveSink(const std::shared_ptr<LogSink>& sink);
    void ClearSinks();

private:
    std::mutex mutex_;
    std::vector<std::shared_ptr<LogSink>> sinks_;
};

}  // namespace orv
