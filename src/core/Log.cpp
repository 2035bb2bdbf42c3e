/*
 * Passes log lines to the attached sinks. Log holds its mutex while it walks them, so lines from
 * several threads reach each sink one at a time and in the same order. A sink must therefore not
 * call back into the same Log, whose mutex is not recursive. The capture sink has a mutex of its
 * own because its readers do not go through the Log.
 */
#include "core/Log.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace orv {

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Console:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

StderrLogSink::StderrLogSink(std::string prefix, bool timestamps)
    : prefix_(std::move(prefix)), timestamps_(timestamps) {}

void StderrLogSink::Write(LogLevel level, std::string_view line) {
    // The line is put together first and written with one call, which keeps its parts from mixing
    // with other output.
    std::string out;
    if (timestamps_) {
        using namespace std::chrono;
        auto now = system_clock::now();
        std::time_t t = system_clock::to_time_t(now);
        auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
        std::tm tm{};
        // Fills our own tm, where gmtime would use a buffer shared between threads.
        gmtime_r(&t, &tm);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", tm.tm_year + 1900,
                      tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, int(ms));
        out += buf;
    }
    if (!prefix_.empty()) {
        out += prefix_;
        out += ' ';
    }
    // Console lines carry no label: with prefix "srv", "hello" prints as "srv hello", but as an
    // error it is "srv error: hello".
    if (level != LogLevel::Console) {
        out += LogLevelName(level);
        out += ": ";
    }
    out += line;
    out += '\n';
    std::fwrite(out.data(), 1, out.size(), stderr);
}

void CaptureLogSink::Write(LogLevel level, std::string_view line) {
    std::lock_guard lock(mutex_);
    entries_.push_back({level, std::string(line)});
}

std::vector<CaptureLogSink::Entry> CaptureLogSink::entries() const {
    std::lock_guard lock(mutex_);
    return entries_;
}

std::string CaptureLogSink::Text() const {
    std::lock_guard lock(mutex_);
    std::string out;
    for (const auto& e : entries_) {
        if (!out.empty()) out += '\n';
        out += e.text;
    }
    return out;
}

bool CaptureLogSink::Contains(std::string_view needle) const {
    return Count(needle) > 0;
}

// Counts lines, not occurrences: a line holding the needle twice adds one, and an empty needle
// matches every line.
int CaptureLogSink::Count(std::string_view needle) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry& e) {
        return e.text.find(needle) != std::string::npos;
    }));
}

void CaptureLogSink::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

void Log::Write(LogLevel level, std::string_view line) {
    std::lock_guard lock(mutex_);
    for (auto& sink : sinks_) sink->Write(level, line);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    std::lock_guard lock(mutex_);
    sinks_.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    std::lock_guard lock(mutex_);
    // Compares pointers and removes every match, so a sink attached twice goes completely; an
    // unknown one changes nothing.
    std::erase(sinks_, sink);
}

void Log::ClearSinks() {
    std::lock_guard lock(mutex_);
    sinks_.clear();
}

}  // namespace orv
