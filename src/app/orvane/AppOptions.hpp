#pragma once
// Command line of the `orvane` program.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/Settings.hpp"

namespace orv {

struct AppOptions {
    bool help = false;
    bool version = false;
    bool headless = false;
    bool fast = false;                ///< headless: run frames as fast as possible
    std::optional<double> seconds;    ///< stop after this much game time
    std::optional<long long> frames;  ///< stop after this many frames
    std::string screenshot;           ///< save the last frame as PNG (desktop)
    std::string screenshotOn;         ///< end with the screenshot once a log line holds this
    double screenshotDelay = 0.0;     ///< seconds of game time after that line
    /// A frame saved, the run going on, some seconds after a log line holds `text`.
    struct Snapshot {
        std::string text;
        std::string file;
        double delay = 0.0;
    };
    std::vector<Snapshot> snapshots;  ///< --snapshot-on (desktop)
    int startScene = 0;
    // The battle runner (--battle): for tests, bots and operators.
    bool battle = false;
    std::string pilotName;                                     ///< --name
    std::optional<std::pair<float, float>> ship;               ///< --ship TYPE:LEVEL
    std::vector<std::pair<std::string, std::string>> profile;  ///< --profile KEY=VALUE
    std::optional<long long> steps;                            ///< --steps N fixed steps
    std::string inputFile;                                     ///< --input FILE (JSON events)
    bool bot = false;
    std::string reportFile;    ///< --report FILE.json
    double reportEvery = 0.0;  ///< --report-every S: also rewritten every S seconds of game time
    Settings settings;         ///< BackendBaseUrl, DataDir, FixedStepHz, ...
    std::vector<std::string> errors;
};

/// Parses argv; problems go to `errors` rather than aborting.
AppOptions ParseAppOptions(int argc, char** argv);
/// The --help text.
std::string AppUsage();

}  // namespace orv
