/*
 * Holds settings as text in a sorted map and converts them only when a typed getter asks. LoadFile
 * reads a whole file and gives it to LoadText, which splits it into lines and stores each pair
 * through Set. Set replaces an earlier value, so sources must be loaded from the lowest priority
 * to the highest. Loading judges the form of a line, not its value: a malformed number is stored
 * and only later makes a getter return its fallback.
 */
#include "engine/Settings.hpp"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orv {

namespace {
std::string_view Trim(std::string_view s) {
    // Dropping '\r' lets files with Windows line ends load, since LoadText cuts at '\n' alone.
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}
}  // namespace

void Settings::Set(std::string_view key, std::string_view value) {
    values_.insert_or_assign(std::string(key), std::string(value));
}
bool Settings::Has(std::string_view key) const {
    return values_.find(key) != values_.end();
}
void Settings::Erase(std::string_view key) {
    if (auto it = values_.find(key); it != values_.end()) values_.erase(it);
}
std::string Settings::Get(std::string_view key, std::string_view fallback) const {
    auto it = values_.find(key);
    return it == values_.end() ? std::string(fallback) : it->second;
}

double Settings::GetDouble(std::string_view key, double fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    double v = 0;
    const std::string& s = it->second;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // A number must fill the whole text: "60fps" gives the fallback, not 60.
    return (ec == std::errc() && p == s.data() + s.size()) ? v : fallback;
}

long long Settings::GetInt(std::string_view key, long long fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    long long v = 0;
    const std::string& s = it->second;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The integer parse stops at a dot, so "30.5" gives the fallback instead of 30.
    return (ec == std::errc() && p == s.data() + s.size()) ? v : fallback;
}

bool Settings::GetBool(std::string_view key, bool fallback) const {
    auto it = values_.find(key);
    if (it == values_.end()) return fallback;
    const std::string& v = it->second;
    if (v == "1" || v == "true" || v == "yes" || v == "on") return true;
    if (v == "0" || v == "false" || v == "no" || v == "off") return false;
    return fallback;
}

std::vector<std::string> Settings::LoadText(std::string_view text) {
    std::vector<std::string> problems;
    int lineNo = 0;
    while (!text.empty()) {
        auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Counted before blank and comment lines are skipped, so the number matches what an editor
        // shows.
        ++lineNo;
        // Cuts at the first '#' wherever it stands, so a value cannot contain one.
        if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        line = Trim(line);
        if (line.empty()) continue;
        auto eq = line.find('=');
        if (eq == std::string_view::npos || Trim(line.substr(0, eq)).empty()) {
            problems.push_back("line " + std::to_string(lineNo) + ": expected \"Key = value\"");
            continue;
        }
        // Only the first '=' separates: "A = b=c" stores "b=c", and "A =" stores an empty value.
        Set(Trim(line.substr(0, eq)), Trim(line.substr(eq + 1)));
    }
    return problems;
}

std::vector<std::string> Settings::LoadFile(const std::string& path, bool mustExist) {
    // The error_code overload reports a failed lookup through the status instead of throwing.
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (status.type() == std::filesystem::file_type::not_found) {
        if (!mustExist) return {};
        return {path + ": no such file"};
    }
    if (std::filesystem::is_directory(status)) return {path + ": is a directory, not a file"};
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    if (!in) return {path + ": cannot be read"};
    ss << in.rdbuf();  // an empty file inserts nothing, which is no error
    if (in.bad()) return {path + ": cannot be read"};
    auto problems = LoadText(ss.str());
    for (auto& p : problems) p = path + ": " + p;
    return problems;
}

}  // namespace orv
