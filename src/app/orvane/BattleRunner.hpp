#pragma once
// The headless battle runner: profile set-up, scripted input from a file, and the report
// written at exit.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "AppOptions.hpp"

namespace orv {

class Runtime;
class ScriptedInput;
class Settings;

/// Name of the setting that fixes the game's random seed, so that a run can be repeated.
inline constexpr const char* kRandomSeedSetting = "RandomSeed";

/// Reads the setting "RandomSeed" (a whole number from 0 to 2^64 - 1) into `seed`, leaving
/// `seed` as it is when the setting is absent. False (with `error`) when it is not a number.
bool ReadRandomSeed(const Settings& settings, std::uint64_t& seed, std::string& error);

/// Writes --name, --ship and --profile into the profile. Returns false (with `error`) on a
/// value that cannot be stored.
bool ApplyBattleProfile(Runtime& runtime, const AppOptions& options, std::string& error);

/// Reads a JSON list of timed events into `input`:
///   {"t": 0.5, "key": "F", "down": true}      {"t": 1, "button": 0, "down": false}
///   {"t": 1, "pointer": [2100, 200]}          {"t": 2, "mouse": [3.5, -1]}
///   {"t": 2, "touch": 0, "phase": "moved", "at": [400, 300]}
bool LoadInputScript(const std::string& path, ScriptedInput& input, std::string& error);

/// Keeps what this peer saw in its last frame in battle, so that a report written after the
/// battle ended (the ship died, the host left) still shows the ships and the session.
class BattleRecorder {
public:
    /// Call once a frame; records while the battle scene is loaded.
    void Capture(Runtime& runtime);
    /// The report: the scene at exit, and the last battle frame's ships and session.
    std::string ReportJson(Runtime& runtime) const;
    bool Write(Runtime& runtime, const std::string& path, std::string& error) const;

    /// Damage this peer's own ship took, by the shooter its log names, over the whole battle
    /// (the log itself is emptied as it grows).
    const std::map<std::string, double>& damageTaken() const { return damageTaken_; }

    /// What the special weapons did on this peer: the beam's and the blast's damage to this
    /// peer's copies of ships and monsters (from their console lines), and the missile hits
    /// that the pilot's own log records.
    struct SpecialWeapons {
        double beamDamage = 0;
        int beamHits = 0;
        double blastDamage = 0;
        int blastHits = 0;
        double missileDamage = 0;
        int missileHits = 0;
    };
    const SpecialWeapons& specialWeapons() const { return *special_; }
    /// Starts counting the weapons' console lines of `runtime`.
    void Listen(Runtime& runtime);

private:
    void TallyOwnLog(const std::string& log);

    std::string lastBattle_;  // JSON object, empty before the battle
    std::string lastOwnLog_;
    std::map<std::string, double> damageTaken_;
    std::shared_ptr<SpecialWeapons> special_ = std::make_shared<SpecialWeapons>();
};

}  // namespace orv
