/*
 * Turns one line of operator text into calls on the relay and its access list, and builds the text
 * that goes back. Run splits the line into a command word and a rest; kick and ban can pass that
 * rest to Resolve, which picks players out of the relay's current peer list. Kicks, bans, unbans
 * and notices are also logged with the source of the command. The class holds only references, so
 * the relay, the access list and the log must outlive it.
 */
#include "AdminCommands.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace orv {

namespace {
// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char may hold.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Blank text returns early, since the length below needs a real first position: for "  a b " first
// is 2 and last is 4, so 3 characters are kept.
std::string Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1));
}

std::string Who(const net::RelayPeer& p) {
    return "player " + std::to_string(p.player.value) + " \"" + p.name + "\"" +
           (p.address.empty() ? std::string() : " (" + p.address + ")");
}

// Fractions are cut off and at most two units are shown: 59.9 gives "59s", 125 gives "2m5s" and
// 3725 gives "1h2m".
std::string Duration(double seconds) {
    const long long s = static_cast<long long>(seconds);
    if (s < 60) return std::to_string(s) + "s";
    if (s < 3600) return std::to_string(s / 60) + "m" + std::to_string(s % 60) + "s";
    return std::to_string(s / 3600) + "h" + std::to_string(s / 60 % 60) + "m";
}
}  // namespace

std::string StatusLine(const net::Relay& relay) {
    const auto peers = relay.Peers();
    std::string line = "[Relay] Status: " + std::to_string(peers.size()) + " players, " +
                       std::to_string(relay.objectCount()) + " objects; ";
    if (peers.empty()) line += "nobody in the battle";
    for (std::size_t i = 0; i < peers.size(); ++i) {
        const net::RelayPeer& p = peers[i];
        if (i > 0) line += ", ";
        // The round trip is scaled from seconds and the loss from a fraction, so 0.042 prints as
        // 42 ms and 0.03 as 3%.
        line += "\"" + p.name + "\" (#" + std::to_string(p.player.value) +
                (p.address.empty() ? std::string() : " " + p.address) + ", ping " +
                std::to_string(std::lround(p.rtt * 1000.0)) + " ms, loss " +
                std::to_string(std::lround(p.loss * 100.0)) + "%, " + std::to_string(p.objects) +
                " objects, " + Duration(p.seconds) + ")";
    }
    return line + "; " + net::FormatRelayStats(relay.stats());
}

// Tries three forms in a fixed order, and the first that fits decides: a leading '#', then an
// address, then a name. A player whose name starts with '#' or reads as an address is therefore
// not found by that name. An address may yield several players, a name at most one.
std::vector<net::RelayPeer> AdminCommands::Resolve(std::string_view target,
                                                   std::string& error) const {
    std::vector<net::RelayPeer> out;
    const auto peers = relay_.Peers();
    if (target.empty()) {
        error = "name a player: NAME, ADDRESS or #NUMBER";
        return out;
    }
    if (target.front() == '#') {
        unsigned number = 0;
        auto [p, ec] = std::from_chars(target.data() + 1, target.data() + target.size(), number);
        // The digits must run to the end of the target, so "#", "#12x" and a number too big for
        // unsigned all end in the "no player" error.
        if (ec == std::errc() && p == target.data() + target.size()) {
            for (const auto& peer : peers)
                if (peer.player.value == number) out.push_back(peer);
        }
        if (out.empty()) error = "no player " + std::string(target);
        return out;
    }
    if (auto ip = net::ParseIpv4(target)) {
        // With a port the whole address text must match; without one, every player whose parsed
        // address is equal is taken.
        const bool withPort = target.find(':') != std::string_view::npos;
        for (const auto& peer : peers) {
            if (withPort ? peer.address == target : net::ParseIpv4(peer.address) == ip)
                out.push_back(peer);
        }
        if (out.empty()) error = "no player at " + std::string(target);
        return out;
    }
    const std::string wanted = Lower(target);
    for (const auto& peer : peers)
        if (Lower(peer.name) == wanted) out.push_back(peer);
    if (out.empty()) {
        error = "no player named \"" + net::SanitiseLine(target, 64) + "\"";
    } else if (out.size() > 1) {
        error = std::to_string(out.size()) + " players are named \"" + out.front().name +
                "\": name one by #NUMBER or ADDRESS";
        // Callers take an empty list as failure; left filled, it would make them act on all the
        // namesakes.
        out.clear();
    }
    return out;
}

AdminCommands::Reply AdminCommands::Run(std::string_view input, std::string_view source) {
    const std::string line = Trim(input);
    // The command word ends at the first space and the rest stays whole, so names may contain
    // spaces: " Kick  Red Fox " gives "kick" and "Red Fox".
    const auto space = line.find(' ');
    const std::string command = Lower(line.substr(0, space));
    const std::string rest = space == std::string::npos ? "" : Trim(line.substr(space + 1));
    auto fail = [](std::string text) { return Reply{false, "error: " + std::move(text)}; };
    auto audit = [&](const std::string& what) {
        log_.Console("[Admin] " + what + " (from the " + std::string(source) + ")");
    };

    if (command.empty()) return {true, ""};
    if (command == "help") {
        return {true,
                "status                 players, ping, loss, objects and every refusal\n"
                "kick NAME|ADDRESS|#N   remove a player (it is told why)\n"
                "ban NAME|ADDRESS|#N    remove a player and refuse its address from now on\n"
                "unban ADDRESS          lift a ban\n"
                "bans                   the banned addresses\n"
                "say TEXT               a line in every pilot's log"};
    }
    if (command == "status") return {true, StatusLine(relay_)};
    if (command == "kick") {
        std::string error;
        const auto targets = Resolve(rest, error);
        if (targets.empty()) return fail(error);
        std::string text;
        for (const auto& p : targets) {
            if (!text.empty()) text += '\n';
            if (!relay_.RemovePlayer(p.player, "kicked by the operator")) {
                text += Who(p) + " is already leaving";
                continue;
            }
            text += "kicked " + Who(p);
            audit("kicked " + Who(p));
        }
        return {true, text};
    }
    if (command == "ban") {
        std::string address;
        std::vector<net::RelayPeer> targets;
        std::string error;
        // A literal address can be banned with nobody connected from it, so an empty target list
        // is no error here, unlike in the branch below.
        if (auto ip = net::ParseIpv4(rest)) {
            address = *ip;
            for (const auto& p : relay_.Peers())
                if (net::ParseIpv4(p.address) == ip) targets.push_back(p);
        } else {
            targets = Resolve(rest, error);
            if (targets.empty()) return fail(error);
            auto ip2 = net::ParseIpv4(targets.front().address);
            if (!ip2) return fail(Who(targets.front()) + " has no address to ban");
            address = *ip2;
            // The ban falls on the address, so others who share it are removed too; the first
            // target is already listed and must not appear twice.
            for (const auto& p : relay_.Peers())
                if (net::ParseIpv4(p.address) == ip2 && p.player != targets.front().player)
                    targets.push_back(p);
        }
        std::string warning;
        // The ban is set before anyone is removed. A warning does not turn the command into a
        // failure: it is logged and added to the successful reply.
        access_.Ban(address, warning);
        std::string text = "banned " + address;
        audit(text);
        for (const auto& p : targets) {
            if (!relay_.RemovePlayer(p.player, "banned by the operator")) continue;
            text += "\nremoved " + Who(p);
            audit("removed " + Who(p) + ", banned");
        }
        if (!warning.empty()) {
            log_.Warning("[Admin] " + warning);
            text += "\nwarning: " + warning;
        }
        return {true, text};
    }
    if (command == "unban") {
        std::string error;
        if (!access_.Unban(rest, error)) return fail(error);
        const std::string text = "unbanned " + net::ParseIpv4(rest).value_or(rest);
        audit(text);
        // A successful Unban can still leave text in error, which is then passed on as a warning.
        if (!error.empty()) return {true, text + "\nwarning: " + error};
        return {true, text};
    }
    if (command == "bans") {
        const auto bans = access_.bans();
        if (bans.empty()) return {true, "no bans"};
        std::string text;
        for (const auto& b : bans) text += (text.empty() ? "" : "\n") + b;
        return {true, text};
    }
    if (command == "say") {
        // Emptiness is tested after the cleaning, and the cleaned text is what gets sent, logged
        // and echoed, so all three agree.
        const std::string text = net::SanitiseLine(rest, net::kMaxNoticeBytes);
        if (text.empty()) return fail("say needs a text");
        relay_.Notify(text);
        audit("said \"" + text + "\"");
        return {true,
                "said \"" + text + "\" to " + std::to_string(relay_.Peers().size()) + " players"};
    }
    return fail("unknown command \"" + net::SanitiseLine(command, 32) + "\" (try help)");
}

}  // namespace orv
