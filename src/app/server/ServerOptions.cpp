/*
 * Builds one ServerOptions from the command line, a config file and the environment.
 * ParseServerOptions scans argv and sets most flags with values aside, because --config may stand
 * anywhere; then the file, the environment's password and those flags are applied in that order.
 * File lines and queued flags both go through Apply, which checks a value before storing it.
 * Problems do not stop the parse but collect in errors and warnings, so one run can report
 * several, and the caller must look at errors before using the result.
 */
#include "ServerOptions.hpp"

#include <sys/stat.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>

#include "net/RelayAccess.hpp"
#include "net/Wire.hpp"

namespace orv {

namespace {
// A file of exactly 65536 bytes is still accepted. The message in LoadConfigFile spells the limit
// out as 64 KiB, so change both together.
constexpr std::size_t kMaxConfigBytes = 64 * 1024;

// Accepts only a plain decimal number that fills the whole text and lies from `lo` to `hi`, both
// included. `out` is written on success only.
bool ParseInt(std::string_view text, long long lo, long long hi, long long& out) {
    long long v = 0;
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character it can't use, so the end pointer must be checked:
    // "80x" parses as 80 but stops one short. Empty text and numbers too big for long long come
    // back in `ec`.
    if (ec != std::errc() || p != text.data() + text.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Strips spaces, tabs and carriage returns at both ends, so files with CRLF line ends work. For "
// a b " the first kept index is 2 and the last 4, which gives 3 characters, "a b". Text of blanks
// alone gives an empty string.
std::string Trim(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    return std::string(s.substr(first, s.find_last_not_of(" \t\r") - first + 1));
}

/// The first line of a small file, without its line end.
bool ReadSecretFile(const std::string& path, std::string& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the password file " + path;
        return false;
    }
    std::string line;
    std::getline(in, line);
    // Only a carriage return is removed; spaces around the password are part of it. An empty file
    // and an empty first line both end in the error below.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        error = "the password file " + path + " is empty";
        return false;
    }
    out = line;
    return true;
}

/// Applies one option, from the file (`where` is "FILE:LINE") or the command line.
void Apply(ServerOptions& o, std::string_view key, std::string_view v, const std::string& where,
           bool fromFile) {
    // Starts the message with where the value came from: "server.conf:3: port must be ..." for a
    // file line, "--port must be ..." for a flag, whose `where` is empty. A refused value leaves
    // the option as it was.
    auto bad = [&](const std::string& what) {
        o.errors.push_back(where + (fromFile ? ": " + std::string(key) : "--" + std::string(key)) +
                           " " + what);
    };
    // Shared by the numeric branches, each of which reads it only after ParseInt has succeeded.
    long long n = 0;
    if (key == "port") {
        if (ParseInt(v, 0, 65535, n))
            o.port = static_cast<std::uint16_t>(n);
        else
            bad("must be a number from 0 to 65535");
    } else if (key == "max-players") {
        if (ParseInt(v, 1, 255, n))
            o.maxPlayers = static_cast<int>(n);
        else
            bad("must be a number from 1 to 255");
    } else if (key == "name") {
        // The name is refused rather than quietly cleaned: it passes only if SanitiseLine would
        // return it unchanged.
        if (v.empty() || v.size() > 64 || net::SanitiseLine(v, 64) != v)
            bad("must be 1 to 64 printable characters, without < or >");
        else
            o.name = std::string(v);
    } else if (key == "discovery-port") {
        if (ParseInt(v, 0, 65535, n))
            o.discoveryPort = static_cast<std::uint16_t>(n);
        else
            bad("must be a number from 0 to 65535");
    } else if (key == "stats-every") {
        if (ParseInt(v, 0, 86400, n))
            o.statsEvery = static_cast<double>(n);
        else
            bad("must be a number of seconds from 0 to 86400");
    } else if (key == "bind") {
        // The search for a colon refuses an address with a port, whatever ParseIpv4 makes of it;
        // the port has its own option.
        if (auto a = net::ParseIpv4(v); a && v.find(':') == std::string_view::npos)
            o.bind = *a;
        else
            bad("must be an IPv4 address");
    } else if (key == "password" && fromFile) {
        if (v.empty() || v.size() > 256)
            bad("must be 1 to 256 characters");
        else
            o.password = std::string(v);
    } else if (key == "password") {
        // Only the command line gets here, since the branch above takes the key when it comes from
        // a file. The order of the two must stay.
        o.errors.push_back(
            "--password is not taken on the command line, where anyone on the machine can read "
            "it: use password = ... in a config file, ORVANE_SERVER_PASSWORD, or "
            "--password-file FILE");
    } else if (key == "password-file") {
        std::string error;
        // ReadSecretFile sets the password only on success, so a file that can't be used leaves an
        // earlier one in place, next to the error.
        if (!ReadSecretFile(std::string(v), o.password, error)) bad("cannot be used: " + error);
    } else if (key == "motd") {
        // The length is checked on the text as given, blanks included. The comparison and the
        // stored value use the trimmed text.
        if (v.size() > net::kMaxNoticeBytes)
            bad("must be at most " + std::to_string(net::kMaxNoticeBytes) + " bytes");
        else if (net::SanitiseLine(v, net::kMaxNoticeBytes) != Trim(v))
            bad("must be printable text without < or >");
        else
            o.motd = Trim(v);
    } else if (key == "admin-socket") {
        // The limit lies below the 108 bytes that Linux allows for a Unix socket path.
        if (v.empty() || v.size() > 100)
            bad("must be a path of 1 to 100 characters");
        else
            o.adminSocket = std::string(v);
    } else if (key == "bans-file") {
        if (v.empty())
            bad("must be a path");
        else
            o.banFile = std::string(v);
    } else if (key == "metrics") {
        const auto colon = v.rfind(':');
        auto host =
            colon == std::string_view::npos ? std::nullopt : net::ParseIpv4(v.substr(0, colon));
        // The name is not looked up, only replaced by the loopback address. Without a colon, colon
        // + 1 wraps to 0 and the whole text is tried as a port, so a bare "localhost" is still
        // refused.
        if (v.substr(0, colon) == "localhost") host = "127.0.0.1";
        if (!host || !ParseInt(v.substr(colon + 1), 0, 65535, n)) {
            bad("must be HOST:PORT with an IPv4 host (e.g. 127.0.0.1:9464)");
        } else {
            o.metricsHost = *host;
            o.metricsPort = static_cast<std::uint16_t>(n);
        }
    } else if (key == "log-format") {
        if (v == "text" || v == "json")
            o.jsonLog = v == "json";
        else
            bad("must be text or json");
    } else if (key == "agones") {
        if (v == "on" || v == "off")
            o.agones = v == "on";
        else
            bad("must be on or off");
    } else if (key == "agones-empty-shutdown") {
        if (ParseInt(v, 1, 86400, n))
            o.agonesEmptyShutdown = static_cast<double>(n);
        else
            bad("must be a number of seconds from 1 to 86400");
    } else if (key == "console") {
        if (v == "on" || v == "off")
            o.console = v == "on";
        else
            bad("must be on or off");
    } else if (fromFile) {
        // The key goes through SanitiseLine because it is unchecked input about to be printed.
        // Options that ParseServerOptions handles itself, such as config and admin, are also
        // unknown in a file.
        o.errors.push_back(where + ": unknown key \"" + net::SanitiseLine(key, 64) + "\"");
    } else {
        o.errors.push_back("unknown option --" + net::SanitiseLine(key, 64) + " (see --help)");
    }
}

// Applies a config file line by line, adding an error for each bad line and going on with the
// next. A file that can't be opened or is too large is not applied at all.
void LoadConfigFile(ServerOptions& o, const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        o.errors.push_back("--config: cannot read " + path);
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (text.str().size() > kMaxConfigBytes) {
        o.errors.push_back("--config: " + path + " is larger than 64 KiB");
        return;
    }
    std::istringstream lines(text.str());
    std::string line;
    bool hasPassword = false;
    // The number is raised in the loop header, so blank lines and comments count too and errors
    // point at the right line.
    for (int number = 1; std::getline(lines, line); ++number) {
        const std::string where = path + ":" + std::to_string(number);
        const std::string trimmed = Trim(line);
        // A '#' starts a comment only at the front of a line. In "port = 7777 # main" it belongs
        // to the value, which is then refused as a number.
        if (trimmed.empty() || trimmed.front() == '#') continue;
        // Splitting at the first '=' lets a value contain more of them: "password = a=b" gives
        // "a=b".
        const auto eq = trimmed.find('=');
        if (eq == std::string::npos) {
            o.errors.push_back(where + ": needs key = value");
            continue;
        }
        const std::string key = Trim(std::string_view(trimmed).substr(0, eq));
        const std::string value = Trim(std::string_view(trimmed).substr(eq + 1));
        hasPassword = hasPassword || key == "password";
        Apply(o, key, value, where, true);
    }
    // Any permission bit for group or others counts: mode 0640 leaves 040 and warns, 0600 leaves
    // nothing. It is a warning only, and the password still applies.
    struct stat st {};
    if (hasPassword && stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IRWXG | S_IRWXO)))
        o.warnings.push_back(path +
                             " holds the battle password and others may read it: chmod 600 it");
}
}  // namespace

ServerOptions ParseServerOptions(int argc, char** argv, const char* envPassword) {
    ServerOptions o;
    struct Flag {
        std::string key;
        std::string value;
    };
    // Held back until the file has been applied. With "--port 7000 --config FILE" and port = 8000
    // in the file, 8000 is set first and 7000 replaces it.
    std::vector<Flag> flags;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // The scan goes on after --help and --version; acting on them is left to the caller.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            continue;
        }
        if (arg == "--version") {
            o.version = true;
            continue;
        }
        if (!arg.starts_with("--")) {
            // After --admin, plain words are parts of the command instead of mistakes.
            if (o.adminCommand) {
                *o.adminCommand += ' ';
                *o.adminCommand += arg;
                continue;
            }
            o.errors.push_back("unexpected argument \"" + net::SanitiseLine(arg, 64) +
                               "\" (see --help)");
            continue;
        }
        std::string key(arg.substr(2));
        std::string value;
        bool hasValue = false;
        // "--name=a=b" splits at the first '=' into "name" and "a=b". The value must be copied out
        // before the key is cut.
        if (auto eq = key.find('='); eq != std::string::npos) {
            value = key.substr(eq + 1);
            key.resize(eq);
            hasValue = true;
        }
        if (key == "admin") {
            // Client mode: --admin SOCKET COMMAND...
            if (i + 1 >= argc && !hasValue) {
                o.errors.push_back("--admin needs the server's admin socket and a command");
                continue;
            }
            // Both "--admin=SOCKET" and "--admin SOCKET" work; the second steps over the socket
            // path so that it isn't read as part of the command. The empty command set next is
            // what switches to client mode.
            o.adminSocket = hasValue ? value : argv[++i];
            o.adminCommand = std::string();
            continue;
        }
        // The bare flag means on and takes no value from the next argument, so turning it off
        // needs "--agones=off", which goes through Apply.
        if (key == "agones" && !hasValue) {
            o.agones = true;
            continue;
        }
        if (!hasValue) {
            if (i + 1 >= argc) {
                o.errors.push_back("--" + key + " needs a value");
                continue;
            }
            value = argv[++i];
        }
        if (key == "config") {
            o.configFile = value;
        } else {
            flags.push_back({key, value});
        }
    }
    // A client needs only the socket and the command, so the config file and the environment are
    // not read and the queued flags are not checked.
    if (o.adminCommand) {
        if (o.adminCommand->empty()) o.errors.push_back("--admin needs a command after SOCKET");
        return o;
    }
    // The file first, then the environment, then the command line: the later wins.
    if (!o.configFile.empty()) LoadConfigFile(o, o.configFile);
    // A variable set to nothing counts as unset and keeps the file's password. A --password-file
    // flag, applied next, replaces either.
    if (envPassword && *envPassword) o.password = envPassword;
    for (const Flag& f : flags) Apply(o, f.key, f.value, "", false);
    return o;
}

// The defaults and ranges here are plain text, repeated by hand from ServerOptions and Apply, so a
// change there has to be made here too.
std::string ServerUsage() {
    return "Usage: orvane-server [options]\n"
           "       orvane-server --admin SOCKET COMMAND...\n"
           "Hosts an Orvane battle session for players to join over UDP.\n\n"
           "  --config FILE        read options from FILE: \"key = value\" lines with the long\n"
           "                       options' names (password = TEXT only here); the command line\n"
           "                       overrides it\n"
           "  --port N             UDP port to listen on (default 7777; 0 picks a free one)\n"
           "  --max-players N      players allowed at once, 1-255 (default 16)\n"
           "  --name TEXT          session name shown to players (default Orvane)\n"
           "  --bind ADDRESS       IPv4 address to listen on (default: all interfaces)\n"
           "  --stats-every N      print the status line every N seconds (default 60; 0: never)\n"
           "  --password-file FILE a private battle: the password is FILE's first line (also\n"
           "                       ORVANE_SERVER_PASSWORD, or password = in the config file)\n"
           "  --motd TEXT          message of the day, shown in each arriving pilot's log\n"
           "  --admin-socket PATH  accept admin commands on a Unix socket (mode 0600)\n"
           "  --bans-file FILE     keep banned addresses in FILE (default: until exit only)\n"
           "  --metrics HOST:PORT  serve GET /healthz and GET /metrics (Prometheus text) over\n"
           "                       HTTP on HOST:PORT (default: off)\n"
           "  --log-format FORMAT  text (default) or json: one JSON object a line\n"
           "  --console on|off     read admin commands from standard input (default on)\n"
           "  --admin SOCKET CMD   send one admin command to a running server and print the\n"
           "                       reply\n"
           "  --discovery-port N   answer LAN discovery on UDP port N (default 7776; 0: never)\n"
           "  --agones             part of an Agones fleet: report Ready, health, Allocated\n"
           "                       (first pilot) and Shutdown (empty a while, or stopped) to\n"
           "                       the SDK sidecar on 127.0.0.1:$AGONES_SDK_HTTP_PORT\n"
           "                       (default 9358)\n"
           "  --agones-empty-shutdown N  seconds an allocated battle may stay empty before it\n"
           "                       shuts down (default 30)\n"
           "  --help               show this text\n"
           "  --version            show the version\n\n"
           "Admin commands (standard input or the admin socket): status, kick NAME|ADDRESS|#N,\n"
           "ban NAME|ADDRESS|#N, unban ADDRESS, bans, say TEXT, help.\n"
           "SIGUSR1 prints the status line (players, ping, loss, objects, every refusal).\n"
           "SIGTERM or SIGINT closes the session, telling every player, and exits.\n"
           "Exit codes: 0 stopped; 1 cannot start (port, socket, files); 2 a bad command line\n"
           "or config file; 3 an admin command failed or its server did not answer.\n";
}

}  // namespace orv
