#pragma once
// The headless battle runner: profile set-up, scripted input from a file, and the report
// written at exit.
#include <string>

#include "AppOptions.hpp"

namespace orv {

class Runtime;
class ScriptedInput;

/// Writes --name, --ship and --profile into the profile. Returns false (with `error`) on a
/// value that cannot be stored.
bool ApplyBattleProfile(Runtime& runtime, const AppOptions& options, std::string& error);

/// Reads a JSON list of timed events into `input`:
///   {"t": 0.5, "key": "F", "down": true}      {"t": 1, "button": 0, "down": false}
///   {"t": 1, "pointer": [2100, 200]}          {"t": 2, "mouse": [3.5, -1]}
///   {"t": 2, "touch": 0, "phase": "moved", "at": [400, 300]}
bool LoadInputScript(const std::string& path, ScriptedInput& input, std::string& error);

/// What this peer sees of every ship and of the session, as JSON.
std::string BattleReportJson(Runtime& runtime);
bool WriteBattleReport(Runtime& runtime, const std::string& path, std::string& error);

}  // namespace orv
