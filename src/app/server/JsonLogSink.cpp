/*
 * Writes log lines at or above a minimum level to stderr, each as one line of JSON. Write filters
 * and adds the line end; Format builds the object from the current UTC time, the level's name and
 * the text.
 */
#include "JsonLogSink.hpp"

#include <chrono>
#include <cstdio>
#include <ctime>

#include <nlohmann/json.hpp>

namespace orv {

std::string JsonLogSink::Format(LogLevel level, std::string_view line) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    // The part within the current second: 1234567 ms since the epoch leaves 567.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(ms));
    // ordered_json keeps the insertion order, so time stays first.
    nlohmann::ordered_json j;
    j["time"] = stamp;
    j["level"] = std::string(LogLevelName(level));
    j["message"] = std::string(line);
    // Indent -1 keeps the object on one line; the default strict handler would throw on invalid
    // UTF-8.
    return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

void JsonLogSink::Write(LogLevel level, std::string_view line) {
    if (level < minimum_) return;
    const std::string out = Format(level, line) + "\n";
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

}  // namespace orv
