#include "backend/BackendOptions.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "backend/AccountStore.hpp"

namespace orv {
namespace {

bool ParseInt(const std::string& s, int lo, int hi, int& out) {
    int v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || end != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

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

constexpr std::array<std::string_view, 7> kValueOptions = {
    "--listen", "--db", "--version-text", "--tls-cert", "--tls-key", "--threads", "--auth-rate"};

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
           "  --help                show this text\n"
           "  --version             show the backend's version\n";
}

BackendOptions ParseBackendOptions(const std::vector<std::string>& args) {
    BackendOptions o;
    auto fail = [&](std::string message) {
        o.action = BackendOptions::Action::Error;
        o.message = std::move(message);
        return o;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.action = BackendOptions::Action::Help;
            return o;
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
            value = args[++i];
        }
        BackendConfig& c = o.config;
        if (name == "--listen") {
            if (!ParseListen(value, c)) return fail("--listen wants HOST:PORT, got " + value);
        } else if (name == "--db") {
            if (value.empty()) return fail("--db needs a value");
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
            c.authPerMinute = rate;
            c.authBurst = rate;
        } else {
            return fail("unknown option " + name);
        }
    }
    if (o.config.tlsCert.empty() != o.config.tlsKey.empty())
        return fail("--tls-cert and --tls-key go together");
    return o;
}

}  // namespace orv
