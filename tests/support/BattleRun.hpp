#pragma once
// Headless battle runs of the game binary for process tests: the arguments every run starts
// with, and the report each run leaves in the test's directory.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace orv::test {

/// Where the run of `name` writes its report in `dir`.
inline std::string ReportPath(const std::filesystem::path& dir, const std::string& name) {
    return (dir / (name + ".json")).string();
}

/// The run's report; a discarded value when it is missing or unreadable.
inline nlohmann::json ReadReportAt(const std::filesystem::path& dir, const std::string& name) {
    std::ifstream in(ReportPath(dir, name));
    return nlohmann::json::parse(in, nullptr, false);
}

/// `binary` as a headless battle run: `name` flies `ship` for `seconds`, with its data
/// directory and its report in `dir`.
inline std::vector<std::string> BattleRunArgs(const std::string& binary,
                                              const std::filesystem::path& dir,
                                              const std::string& name, const std::string& ship,
                                              double seconds) {
    return {binary,
            "--headless",
            "--battle",
            "--name",
            name,
            "--ship",
            ship,
            "--seconds",
            std::to_string(seconds),
            "--data-dir",
            (dir / name).string(),
            "--report",
            ReportPath(dir, name)};
}

}  // namespace orv::test
