/*
 * Tests setting names and values against one fixed table of rules and words each problem as a
 * single line of text. CheckSettings walks the stored pairs and passes each to CheckSetting, which
 * finds the rule by exact key and then tests the value as the rule's kind demands. A key without a
 * rule is instead measured against the whole table by edit distance, to offer the nearest
 * spelling. No setting is changed here: the problems go back to the caller, which decides what to
 * do about them.
 */
#include "engine/SettingRules.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "core/Format.hpp"
#include "engine/Settings.hpp"
#include "engine/ui/ScreenMetrics.hpp"

namespace orv {

namespace {
using Kind = SettingRule::Kind;

// The cast to unsigned char matters: std::tolower is undefined for a negative char, which any
// non-ASCII byte may be.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Edit distance, for suggesting the key a misspelling meant.
std::size_t Distance(std::string_view a, std::string_view b) {
    // One row stands in for the whole edit table: after round i, row[j] is the number of edits
    // that turn the first i characters of `a` into the first j of `b`. The starting row is all
    // insertions, 0, 1, 2 and so on.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Kept before the next line overwrites it, since it is the diagonal neighbour of the
            // next column.
            const std::size_t above = row[j];
            // The cheapest of dropping a[i - 1], inserting b[j - 1], or pairing the two, which
            // costs 1 only when they differ.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

std::string Range(const SettingRule& r) {
    auto text = [](double v) {
        // The largest 64-bit limit rounds up to 2^64 as a double, and casting that to long long
        // would be undefined, so its text is written out.
        if (v >= 1.8e19) return std::string("18446744073709551615");
        return v == std::floor(v) ? std::to_string(static_cast<long long>(v)) : FormatF1(v);
    };
    return text(r.min) + " to " + text(r.max);
}

std::string Quoted(std::string_view v) {
    // Appended piece by piece: "\"" + std::string(v) trips a false -Wrestrict in GCC 12.
    std::string out;
    out.reserve(v.size() + 2);
    out += '"';
    out += v;
    out += '"';
    return out;
}
}  // namespace

const std::vector<SettingRule>& KnownSettings() {
    // Built once, on the first call, and constant afterwards, so references and pointers to its
    // rules stay good while the program runs. The two numbers are read for WholeNumber and Number
    // alone; other kinds carry zeros there.
    static const std::vector<SettingRule> rules = {
        {"BackendBaseUrl", Kind::HttpUrl, 0, 0, ""},
        {"DataDir", Kind::NonEmptyText, 0, 0, ""},
        {"FixedStepHz", Kind::Number, 1, 1000, ""},
        {"MaxFrameSeconds", Kind::Number, 0.001, 10, ""},
        {"RandomSeed", Kind::WholeNumber, 0, 18446744073709551615.0, ""},
        {"SessionMode", Kind::Choice, 0, 0, "auto|host|join|dedicated"},
        {"SessionAddress", Kind::NonEmptyText, 0, 0, ""},
        {"SessionPort", Kind::WholeNumber, 1, 65535, ""},
        {"SessionMaxPlayers", Kind::WholeNumber, 1, 255, ""},
        {"SessionName", Kind::NonEmptyText, 0, 0, ""},
        {"SessionJoinTimeout", Kind::Number, 0, 86400, ""},
        {"SessionPassword", Kind::Text, 0, 0, ""},
        {"SessionSimulatedLoss", Kind::Number, 0, 0.9, ""},
        {"SessionResumeWindow", Kind::Number, 0, 3600, ""},
        {"Netgraph", Kind::Flag, 0, 0, ""},
        {"DiscoveryPort", Kind::WholeNumber, 0, 65535, ""},
        {"DiscoveryTargets", Kind::Text, 0, 0, ""},
        {"ConfiguredSessionMode", Kind::Text, 0, 0, ""},
        {"ConfiguredSessionAddress", Kind::Text, 0, 0, ""},
        {"ConfiguredSessionPort", Kind::Text, 0, 0, ""},
        {"TouchLook", Kind::Flag, 0, 0, ""},
        {"WindowWidth", Kind::WholeNumber, 320, 16384, ""},
        {"WindowHeight", Kind::WholeNumber, 200, 16384, ""},
        {"Fullscreen", Kind::Flag, 0, 0, ""},
        {"VSync", Kind::Flag, 0, 0, ""},
        {"MaxFps", Kind::Number, 0, 1000, ""},
        {"Antialiasing", Kind::WholeNumber, 0, 16, ""},
        {"MouseSensitivity", Kind::Number, 0, 100, ""},
        {"UiFont", Kind::Text, 0, 0, ""},
        {"GraphicsApi", Kind::Choice, 0, 0, "gl33|gles3"},
        // The screen's safe area as "L,T,R,B" pixels (a phone's notch, tried on a desktop);
        // unset: what the device reports. ScreenDpi 0: the display's own density.
        {"SafeArea", Kind::Insets, 0, 0, ""},
        {"ScreenDpi", Kind::Number, 0, 2000, ""},
        {"LogLevel", Kind::Choice, 0, 0, "debug|info|warning|error"},
        {"BattleTestObjects", Kind::Flag, 0, 0, ""},
        {"HttpConnectTimeout", Kind::Number, 0.1, 3600, ""},
        {"HttpTimeout", Kind::Number, 0.1, 86400, ""},
        // Written by the game itself while it runs.
        {"SessionMessage", Kind::Text, 0, 0, ""},
        {"SessionEnd", Kind::Text, 0, 0, ""},
    };
    return rules;
}

const SettingRule* FindSettingRule(std::string_view key) {
    for (const SettingRule& r : KnownSettings())
        if (r.key == key) return &r;
    return nullptr;
}

std::optional<std::string> CheckSetting(std::string_view key, std::string_view value) {
    const SettingRule* rule = FindSettingRule(key);
    if (!rule) {
        const SettingRule* best = nullptr;
        std::size_t bestDistance = 3;  // more edits than this is not a misspelling
        for (const SettingRule& r : KnownSettings()) {
            // Both sides are lowered, so wrong capitals cost nothing and only real edits count.
            const std::size_t d = Distance(Lower(key), Lower(r.key));
            // Starting from 3, the strict comparison lets through at most 2 edits, and the earlier
            // entry wins a tie. "WindowWidht" has two letters swapped, which counts as 2, so
            // WindowWidth is still suggested.
            if (d < bestDistance) {
                best = &r;
                bestDistance = d;
            }
        }
        std::string line = "unknown setting " + Quoted(key);
        if (best) line += " (did you mean " + std::string(best->key) + "?)";
        return line;
    }
    const std::string name(key);
    switch (rule->kind) {
        case Kind::Text:
            return std::nullopt;
        case Kind::NonEmptyText:
            if (value.empty()) return name + " must not be empty";
            return std::nullopt;
        case Kind::WholeNumber: {
            unsigned long long v = 0;
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            // The parse must use up the whole text: "80x" stops at the x and is refused, as are an
            // empty value, a minus sign and a number too big for 64 bits. Comparing as doubles
            // lets the largest seed pass, because it and its limit both round to 2^64.
            if (ec != std::errc() || p != value.data() + value.size() ||
                static_cast<double>(v) < rule->min || static_cast<double>(v) > rule->max)
                return name + ": " + Quoted(value) + " is not a whole number from " + Range(*rule);
            return std::nullopt;
        }
        case Kind::Number: {
            double v = 0;
            auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
            // from_chars also reads "nan" and "inf". The finite test is needed because NaN
            // compares false with both limits and would otherwise pass the range check.
            if (ec != std::errc() || p != value.data() + value.size() || !std::isfinite(v) ||
                v < rule->min || v > rule->max)
                return name + ": " + Quoted(value) + " is not a number from " + Range(*rule);
            return std::nullopt;
        }
        case Kind::Flag:
            // These are the words Settings::GetBool understands, in lower case only. Keep the two
            // lists equal, or a value accepted here could be read as the fallback.
            for (std::string_view ok : {"1", "0", "true", "false", "yes", "no", "on", "off"})
                if (value == ok) return std::nullopt;
            return name + ": " + Quoted(value) + " is not true or false";
        case Kind::Choice: {
            std::string_view rest = rule->choices;
            while (!rest.empty()) {
                const auto bar = rest.find('|');
                // When no bar is left, `bar` is npos and substr yields the last word whole. For
                // "auto|host|join|dedicated" the value "join" matches on the third round; part of
                // a word, such as "jo", never matches.
                if (rest.substr(0, bar) == value) return std::nullopt;
                rest = bar == std::string_view::npos ? std::string_view{} : rest.substr(bar + 1);
            }
            std::string words(rule->choices);
            std::replace(words.begin(), words.end(), '|', ',');
            return name + ": " + Quoted(value) + " is not one of " + words;
        }
        case Kind::Insets:
            if (!SafeArea::Parse(value))
                return name + ": " + Quoted(value) +
                       " is not four whole numbers of pixels \"left,top,right,bottom\"";
            return std::nullopt;
        case Kind::HttpUrl: {
            std::string_view rest;
            if (value.starts_with("http://"))
                rest = value.substr(7);
            else if (value.starts_with("https://"))
                rest = value.substr(8);
            else
                return name + ": " + Quoted(value) + " is not an http:// or https:// URL";
            const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
            const bool badChar = std::any_of(host.begin(), host.end(), [](char c) {
                return std::isspace(static_cast<unsigned char>(c)) || c == '@';
            });
            if (host.empty() || host.front() == ':' || badChar)
                return name + ": " + Quoted(value) + " has no host";
            return std::nullopt;
        }
    }
    // Each kind returns inside its own case, so only a value outside the enum gets here.
    return std::nullopt;
}

std::vector<std::string> CheckSettings(const Settings& settings) {
    std::vector<std::string> problems;
    // The map is sorted by key, so problems come in key order rather than file order. Settings
    // that were not given are not reported.
    for (const auto& [key, value] : settings.values())
        if (auto p = CheckSetting(key, value)) problems.push_back(*p);
    return problems;
}

}  // namespace orv
