/*
 * Holds the operator's join rules: a derived password key with its salt, a bounded notice, and a
 * set of banned addresses. Addresses from the ban file, from commands and from peers go through
 * the same parser, so the set compares one dotted spelling and ignores ports. A ban change takes
 * effect in memory first and is then written out as a whole new file, so a failed write costs its
 * persistence and not its effect. UseBanFile has to succeed before Ban and Unban save anything to
 * disk.
 */
#include "net/RelayAccess.hpp"

#include <arpa/inet.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace orv::net {

std::string SanitiseLine(std::string_view text, std::size_t maxBytes) {
    std::string out;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == '<' || c == '>') continue;
        out += ch;
    }
    // Trim surrounding blanks, then cut at a character boundary.
    const auto first = out.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    out = out.substr(first, out.find_last_not_of(' ') - first + 1);
    if (out.size() > maxBytes) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut steps back to where
        // one starts. With a limit of 4, "abcé" (5 bytes) has a continuation byte at index 4, so
        // the cut moves to 3 and leaves "abc".
        std::size_t cut = maxBytes;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out;
}

std::optional<std::string> ParseIpv4(std::string_view text) {
    if (auto colon = text.find(':'); colon != std::string_view::npos) text = text.substr(0, colon);
    if (text.empty() || text.size() > 15) return std::nullopt;
    const std::string s(text);
    in_addr a{};
    if (inet_pton(AF_INET, s.c_str(), &a) != 1) return std::nullopt;
    char buffer[INET_ADDRSTRLEN];
    if (!inet_ntop(AF_INET, &a, buffer, sizeof buffer)) return std::nullopt;
    return std::string(buffer);
}

bool RelayAccess::SetPassword(std::string_view password) {
    key_.reset();
    salt_.clear();
    if (password.empty()) return true;
    std::vector<std::uint8_t> salt(kChallengeSaltBytes);
    SecureRandomBytes(salt);
    auto key = DerivePasswordKey(password, salt);
    if (!key) return false;
    // The key and its salt are stored together, after derivation has succeeded, because a key can
    // be proved only with the salt it was made from.
    key_ = std::move(key);
    salt_ = std::move(salt);
    return true;
}

bool RelayAccess::Admits(std::span<const std::uint8_t> nonce,
                         std::span<const std::uint8_t> answer) const {
    // Without a key this is false for any answer, so a public relay has to be told apart with
    // IsPrivate first.
    return key_ && AnswerProvesKey(*key_, nonce, answer);
}

void RelayAccess::SetMessageOfTheDay(std::string_view text) {
    motd_ = SanitiseLine(text, kMaxNoticeBytes);
}

bool RelayAccess::UseBanFile(const std::string& path, std::string& error) {
    std::ifstream in(path);
    // Lines collect here first, so a bad line leaves the bans and the file path in force as they
    // were.
    std::set<std::string> loaded;
    if (in) {
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
            const auto first = line.find_first_not_of(" \t\r");
            if (first == std::string::npos) continue;
            const std::string word = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
            auto address = ParseIpv4(word);
            // ParseIpv4 accepts a port, which a line of the file must not have.
            if (!address || word.find(':') != std::string::npos) {
                error = path + ":" + std::to_string(number) + ": \"" + SanitiseLine(word, 64) +
                        "\" is not an IPv4 address";
                return false;
            }
            loaded.insert(*address);
        }
        if (in.bad()) {
            error = "cannot read " + path;
            return false;
        }
    } else if (std::error_code ec; std::filesystem::exists(path, ec) || ec) {
        // A missing file is an empty list (it is made at the first ban); any other is trouble.
        error = "cannot read " + path;
        return false;
    }
    // Merges with bans made before the file was named; those reach the file at the next save.
    bans_.insert(loaded.begin(), loaded.end());
    banFile_ = path;
    return true;
}

bool RelayAccess::Ban(std::string_view address, std::string& error) {
    auto a = ParseIpv4(address);
    if (!a) {
        error = "\"" + SanitiseLine(address, 64) + "\" is not an IPv4 address";
        return false;
    }
    bans_.insert(*a);
    // The result is dropped on purpose: the ban already holds, and a failed write shows in `error`
    // although the call returns true.
    SaveBans(error);
    return true;
}

bool RelayAccess::Unban(std::string_view address, std::string& error) {
    auto a = ParseIpv4(address);
    if (!a || !bans_.erase(*a)) {
        error = "\"" + SanitiseLine(address, 64) + "\" is not banned";
        return false;
    }
    SaveBans(error);
    return true;
}

bool RelayAccess::IsBanned(std::string_view address) const {
    auto a = ParseIpv4(address);
    return a && bans_.contains(*a);
}

bool RelayAccess::SaveBans(std::string& error) const {
    if (banFile_.empty()) return true;
    const std::string tmp = banFile_ + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "# Addresses banned from this orvane-server, one a line.\n";
        for (const std::string& b : bans_) out << b << '\n';
        // A failed open or write leaves the stream in a failed state, so this one test covers
        // both.
        if (!out.flush()) {
            error = "cannot write " + tmp + "; the ban holds until the server stops";
            return false;
        }
    }
    // The stream has closed by now, and the rename swaps in the finished list in one step, so a
    // failed write never leaves a half-written ban file.
    if (std::rename(tmp.c_str(), banFile_.c_str()) != 0) {
        error = "cannot replace " + banFile_ + "; the ban holds until the server stops";
        return false;
    }
    return true;
}

}  // namespace orv::net
