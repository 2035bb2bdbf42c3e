#pragma once
// The settings the game knows, what each may hold, and the check that a settings file or a
// command line passes before the game starts: an unknown key (a misspelling) or a value of
// the wrong form is named in one line rather than silently replaced by a default.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class Settings;

struct SettingRule {
    enum class Kind { Text, NonEmptyText, WholeNumber, Number, Flag, Choice, HttpUrl, Insets };
    std::string_view key;
    Kind kind = Kind::Text;
    double min = 0.0;  ///< WholeNumber and Number: the allowed range, both ends included
    double max = 0.0;
    std::string_view choices;  ///< Choice: the allowed words, separated by '|'
};

/// Every setting the game reads, with its rule.
const std::vector<SettingRule>& KnownSettings();
/// The rule for `key` (exact spelling), or null.
const SettingRule* FindSettingRule(std::string_view key);
/// The problem with `key` = `value` in one line ("SessionPort: \"abc\" is not a whole number
/// from 1 to 65535", "unknown setting \"FixedStepHZ\" (did you mean FixedStepHz?)"), or none.
std::optional<std::string> CheckSetting(std::string_view key, std::string_view value);
/// The problems of every value in `settings`, one line each.
std::vector<std::string> CheckSettings(const Settings& settings);

}  // namespace orv
