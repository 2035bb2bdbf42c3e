/*
 * Turns the command line into a BackendOptions: an action, the filled-in BackendConfig and, for an
 * error, a message. Arguments are read left to right into the config, whose defaults stand for
 * whatever is not given. The first problem ends parsing, and so does a request for help or the
 * version. Values are checked here for their form only; nothing is opened or contacted. The
 * helpers above the parser write to their output only on success.
 */
#include "backend/BackendOptions.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string_view>

#include "backend/AccountStore.hpp"

namespace orv {
namespace {

// The entire string must be a decimal number within `lo` to `hi`: `80x`, ` 80`, `+80` and an empty
// string are refused, and so is a number too large for an int. `out` keeps its old value on
// failure, which lets callers pass a config field directly.
bool ParseInt(const std::string& s, int lo, int hi, int& out) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Splits at the last colon, since an IPv6 host has colons of its own: `[::1]:8080` gives host
// `::1` and port 8080. The brackets are dropped here, and BaseUrl puts them back for display. Port
// 0 is accepted and means a free one.
bool ParseListen(const std::string& s, BackendConfig& c) {
    const size_t colon = s.rfind(':');
    if (colon == std::string::npos) return false;
    std::string host = s.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty()) return false;
    if (!ParseInt(s.substr(colon + 1), 0, 65535, c.listenPort)) return false;
    c.listenHost = host;
    return true;
}

// An option that takes a value must be listed here as well as handled in the chain of the parser,
// or it is refused as unknown. The two flags without a value and `--help` are matched before this
// list is consulted.
constexpr std::array<std::string_view, 12> kValueOptions = {
    "--listen",           "--db",          "--version-text", "--tls-cert",      "--tls-key",
    "--threads",          "--auth-rate",   "--metrics",      "--trusted-proxy", "--battle-servers",
    "--battle-allocator", "--battle-fleet"};

// Splits "a,b,c", dropping empty entries.
std::vector<std::string> SplitList(const std::string& s) {
    // For `a,,b` the commas are found at 1 and 2, then the end at 4: `a` is kept, the empty piece
    // between the commas is skipped, `b` is kept. `start` then becomes 5, past the size, and ends
    // the loop.
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= s.size()) {
        const size_t comma = std::min(s.find(',', start), s.size());
        if (comma > start) out.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

// Stricter than ParseListen: the host may hold only letters, digits, dots and hyphens, so a
// bracketed IPv6 address is refused, and port 0 is too, because a client must be able to connect
// to it. The parsed port is dropped; the text itself is what is kept.
bool ValidBattleServer(const std::string& s) {
    const size_t colon = s.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    for (size_t i = 0; i < colon; ++i)
        if (!(std::isalnum(static_cast<unsigned char>(s[i])) || s[i] == '.' || s[i] == '-'))
            return false;
    int port = 0;
    return ParseInt(s.substr(colon + 1), 1, 65535, port);
}

}  // namespace

std::string BackendUsage() {
    return "Usage: orvane-backend [options]\n"
           "The Orvane reference backend: accounts, progress saves, version check and speech.\n"
           "\n"
           "  --listen HOST:PORT    address to serve on (default 127.0.0.1:8080; port 0 picks "
           "one)\n"
           "  --db URL              sqlite:PATH or postgresql://user@host:port/dbname\n"
           "                        (default: backend.sqlite3 in $XDG_DATA_HOME/orvane-backend,\n"
           "                        else ~/.local/share/orvane-backend)\n"
           "  --version-text TEXT   what the version check answers (default: " ORVANE_VERSION
           ")\n"
           "  --tls-cert FILE       PEM certificate; with --tls-key, serve HTTPS\n"
           "  --tls-key FILE        PEM private key\n"
           "  --threads N           worker threads and PostgreSQL connections (default 16)\n"
           "  --auth-rate N         failed logins and registrations per minute per address\n"
           "                        (default 30)\n"
           "  --metrics HOST:PORT   serve GET /metrics (Prometheus text) there; off by default.\n"
           "                        Only this machine's addresses (127.0.0.0/8, ::1) are\n"
           "                        answered unless --metrics-allow-remote is given\n"
           "  --metrics-allow-remote  answer /metrics to any address that reaches it\n"
           "  --trusted-proxy ADDR  a load balancer in front (repeatable, or A,B): its\n"
           "                        X-Forwarded-For names the client for limits and logs\n"
           "  --battle-servers LIST HOST:PORT,... of battle servers GET /battle hands out\n"
           "  --battle-allocator URL  ask this allocator for a ready battle server instead\n"
           "  --battle-fleet NAME   the fleet the allocator picks from (default orvane-battle)\n"
           "  --help                show this text\n"
           "  --version             show the backend's version\n";
}

BackendOptions ParseBackendOptions(const std::vector<std::string>& args) {
    BackendOptions o;
    // Returns a copy of the options with the error set; whatever was parsed before stays in its
    // config, so callers must look at the action first.
    auto fail = [&](std::string message) {
        o.action = BackendOptions::Action::Error;
        o.message = std::move(message);
        return o;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Returns at once: later arguments are not looked at, and the TLS pair check at the end is
        // skipped.
        if (a == "--help" || a == "-h") {
            o.action = BackendOptions::Action::Help;
            return o;
        }
        if (a == "--metrics-allow-remote") {
            o.config.metricsAllowRemote = true;
            continue;
        }
        if (a == "--version") {
            o.action = BackendOptions::Action::Version;
            return o;
        }
        // Every other option takes a value, as the next argument or after '='.
        std::string name = a, value;
        const size_t eq = a.find('=');
        if (eq != std::string::npos) name = a.substr(0, eq);
        if (!a.starts_with("-")) return fail("unexpected argument " + a);
        if (std::find(kValueOptions.begin(), kValueOptions.end(), name) == kValueOptions.end())
            return fail("unknown option " + name);
        if (eq != std::string::npos) {
            value = a.substr(eq + 1);
        } else {
            if (i + 1 >= args.size()) return fail(a + " needs a value");
            // Moves the index past the value. The value is taken as it stands, even when it begins
            // with a dash.
            value = args[++i];
        }
        BackendConfig& c = o.config;
        if (name == "--listen") {
            if (!ParseListen(value, c)) return fail("--listen wants HOST:PORT, got " + value);
        } else if (name == "--db") {
            if (value.empty()) return fail("--db needs a value");
            // The same check OpenAccountStore makes, done here so that a bad value is reported as
            // a usage error.
            if (std::string problem = DatabaseUrlProblem(value); !problem.empty())
                return fail("--db: " + problem);
            c.database = value;
        } else if (name == "--version-text") {
            c.versionText = value;
        } else if (name == "--tls-cert") {
            c.tlsCert = value;
        } else if (name == "--tls-key") {
            c.tlsKey = value;
        } else if (name == "--threads") {
            if (!ParseInt(value, 1, 256, c.threads)) return fail("--threads wants 1 to 256");
        } else if (name == "--auth-rate") {
            int rate = 0;
            if (!ParseInt(value, 1, 1000000, rate))
                return fail("--auth-rate wants a positive number");
            // One number sets both rate and burst: 60 allows 60 at once and then 60 more a minute.
            c.authPerMinute = rate;
            c.authBurst = rate;
        } else if (name == "--metrics") {
            // A scratch config lets ParseListen serve this option too without touching the main
            // listening address.
            BackendConfig where;
            if (!ParseListen(value, where)) return fail("--metrics wants HOST:PORT, got " + value);
            c.metricsHost = where.listenHost;
            c.metricsPort = where.listenPort;
        } else if (name == "--trusted-proxy") {
            // Appends, so repeated options add up, whereas `--battle-servers` replaces the earlier
            // list.
            for (auto& proxy : SplitList(value)) c.trustedProxies.push_back(std::move(proxy));
        } else if (name == "--battle-servers") {
            c.battleServers = SplitList(value);
            for (const auto& s : c.battleServers)
                if (!ValidBattleServer(s)) return fail("--battle-servers: not HOST:PORT: " + s);
        } else if (name == "--battle-allocator") {
            if (!value.starts_with("http://") && !value.starts_with("https://"))
                return fail("--battle-allocator wants an http:// or https:// URL");
            c.battleAllocator = value;
        } else if (name == "--battle-fleet") {
            if (value.empty()) return fail("--battle-fleet needs a value");
            c.battleFleet = value;
        } else {
            return fail("unknown option " + name);
        }
    }
    // Checked after the loop because the two may come in either order. Start turns on HTTPS from
    // these same fields.
    if (o.config.tlsCert.empty() != o.config.tlsKey.empty())
        return fail("--tls-cert and --tls-key go together");
    return o;
}

}  // namespace orv
