#pragma once
// Where a peer keeps what it needs to take its ship back after being stopped mid-battle (the
// app killed, the phone restarted): the relay's address and port, the player and the resume
// token. A private file in the data directory, one line, replaced at every new token, removed
// once used or past its window.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/PlayerId.hpp"
#include "net/Wire.hpp"

namespace orv::net {

struct ResumeRecord {
    std::string address;
    std::uint16_t port = 0;
    PlayerId player;
    ResumeToken token{};
    double holdSeconds = 0.0;
    std::int64_t savedAt = 0;  ///< seconds since the epoch, wall clock
};

/// Writes `record` to `path`, readable by its owner alone; false when that fails.
[[nodiscard]] bool SaveResumeRecord(const std::filesystem::path& path, const ResumeRecord& record);
/// The record at `path`, if there is a well-formed one.
std::optional<ResumeRecord> LoadResumeRecord(const std::filesystem::path& path);
void ClearResumeRecord(const std::filesystem::path& path);
/// Seconds since the epoch now (wall clock: the record outlives the process).
std::int64_t WallSeconds();

}  // namespace orv::net
