/*
 * Keeps a one-line text record with which a restarted peer can claim its player again. Saving
 * fills a temporary file beside the target and renames it over the old record, so a save that
 * fails earlier leaves that record in place. Loading splits the line into the same eight words and
 * returns nothing if one is missing or fails its check. Neither compares the hold window with the
 * clock; savedAt and holdSeconds are handed back for that.
 */
#include "net/ResumeFile.hpp"

#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

namespace orv::net {

namespace {
constexpr std::size_t kMaxAddress = 253;

std::string Hex(const ResumeToken& t) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : t) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Takes lower case only, as Hex writes it: "a7" gives 10 * 16 + 7 = 167. A bad digit can leave `t`
// partly filled, so drop it on false.
bool FromHex(const std::string& s, ResumeToken& t) {
    if (s.size() != t.size() * 2) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < t.size(); ++i) {
        const int hi = digit(s[2 * i]), lo = digit(s[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        t[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return true;
}
}  // namespace

std::int64_t WallSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool SaveResumeRecord(const std::filesystem::path& path, const ResumeRecord& r) {
    namespace fs = std::filesystem;
    // The loader splits at whitespace, so a blank inside the address would shift every later
    // field.
    if (r.address.empty() || r.address.size() > kMaxAddress ||
        r.address.find_first_of(" \t\r\n") != std::string::npos)
        return false;
    const fs::path temp = path.string() + ".new";
    std::error_code ec;
    fs::remove(temp, ec);
    {
        // Created empty and made private before the secret goes in.
        std::ofstream create(temp, std::ios::trunc);
        if (!create) return false;
    }
    fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace,
                    ec);
    if (ec) return false;
    {
        std::ofstream out(temp, std::ios::trunc);
        // The cast drops the fraction: a hold of 90.7 seconds is stored as 90.
        out << "orvane-resume 1 " << r.address << ' ' << r.port << ' ' << r.player.value << ' '
            << Hex(r.token) << ' ' << static_cast<long long>(r.holdSeconds) << ' ' << r.savedAt
            << '\n';
        if (!out.flush()) return false;
    }
    // The block above has closed the stream, so the whole line is written before the name changes.
    fs::rename(temp, path, ec);
    return !ec;
}

std::optional<ResumeRecord> LoadResumeRecord(const std::filesystem::path& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::string line;
    if (!std::getline(in, line) || line.size() > 512) return std::nullopt;
    std::istringstream words(line);
    std::string magic, version, token;
    // Read wide so the range checks see the real number: 65537 narrowed first would pass as port
    // 1.
    long long port = 0, player = 0, hold = 0, savedAt = 0;
    ResumeRecord r;
    if (!(words >> magic >> version >> r.address >> port >> player >> token >> hold >> savedAt))
        return std::nullopt;
    if (magic != "orvane-resume" || version != "1" || r.address.size() > kMaxAddress || port < 1 ||
        port > 65535 || player < 1 || player > 65535 || hold < 0 || hold > 86400 ||
        !FromHex(token, r.token))
        return std::nullopt;
    r.port = static_cast<std::uint16_t>(port);
    r.player = PlayerId{static_cast<std::uint16_t>(player)};
    r.holdSeconds = static_cast<double>(hold);
    r.savedAt = savedAt;
    return r;
}

void ClearResumeRecord(const std::filesystem::path& path) {
    std::error_code ec;
    // A missing file is no error, and other failures are ignored.
    std::filesystem::remove(path, ec);
}

}  // namespace orv::net
