#pragma once
// Who may join a relay, as its operator decides: the password of a private battle (kept only
// as a derived key), banned addresses (kept in a file when one is given), and the message of
// the day each arriving pilot is shown. The relay consults it at every handshake; the
// operator's commands change it while the relay runs.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "net/BattlePassword.hpp"

namespace orv::net {

/// `text` fit for one log line: control characters and angle brackets (which would open
/// rich-text tags in a pilot's log) dropped, at most `maxBytes`, never a cut UTF-8 character.
std::string SanitiseLine(std::string_view text, std::size_t maxBytes);
/// The IPv4 address of "a.b.c.d" or "a.b.c.d:port" in dotted form, or none.
std::optional<std::string> ParseIpv4(std::string_view text);

class RelayAccess {
public:
    /// Makes the battle private (a fresh salt, the key derived from `password`); an empty
    /// password makes it public again. False when the key cannot be derived.
    [[nodiscard]] bool SetPassword(std::string_view password);
    bool IsPrivate() const { return key_.has_value(); }
    const std::vector<std::uint8_t>& salt() const { return salt_; }
    /// True when `answer` proves the password for `nonce`.
    bool Admits(std::span<const std::uint8_t> nonce, std::span<const std::uint8_t> answer) const;

    /// Shown to each pilot on arrival; sanitised and bounded here. Empty: none.
    void SetMessageOfTheDay(std::string_view text);
    const std::string& messageOfTheDay() const { return motd_; }

    /// Reads the bans kept in `path` (one address a line, '#' comments; a missing file is an
    /// empty list) and keeps them there from now on. False with `error` on a bad file.
    [[nodiscard]] bool UseBanFile(const std::string& path, std::string& error);
    /// Bans an IPv4 address (the port, if given, is ignored); false with `problem` when it
    /// is not one. When the ban file cannot be written the ban still holds, and `problem` says
    /// so.
    bool Ban(std::string_view address, std::string& problem);
    /// Lifts a ban; false with `problem` when the address was not banned (`problem` also
    /// names a ban file that cannot be written).
    bool Unban(std::string_view address, std::string& problem);
    /// True when the peer at `address` ("a.b.c.d:port") is banned.
    bool IsBanned(std::string_view address) const;
    std::vector<std::string> bans() const { return {bans_.begin(), bans_.end()}; }

private:
    bool SaveBans(std::string& error) const;

    std::optional<PasswordKey> key_;
    std::vector<std::uint8_t> salt_;
    std::string motd_;
    std::set<std::string> bans_;
    std::string banFile_;
};

}  // namespace orv::net
