/*
 * Runs the game's HTTP backend: it answers registration, login, progress saves, speech clips,
 * battle hand-outs, health checks and, on a listener of its own, metrics. Start builds the parts
 * in a fixed order, from listening sockets through the database to limiters and thread pools, and
 * lets requests in last, because the handlers use those parts without null checks. A request
 * enters Dispatch on an event-loop thread, gets its client address settled there, and is answered
 * on the spot or queued to a pool where it may block. Handlers mostly return a response, while
 * Save passes its responder on to the committer, which answers after the commit. The login cookie
 * ties the rest together: Login issues it, and saves, speech and battles look the player up
 * through it. Teardown takes the parts down in an order that still lets accepted saves be
 * answered.
 */
#include "backend/BackendServer.hpp"

#include <sys/stat.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "backend/AccountStore.hpp"
#include "backend/BackendMetrics.hpp"
#include "backend/BattleDirectory.hpp"
#include "backend/FormFields.hpp"
#include "backend/LoginGuard.hpp"
#include "backend/PasswordHasher.hpp"
#include "backend/RateLimiter.hpp"
#include "backend/SaveCommitter.hpp"
#include "backend/SessionRegistry.hpp"
#include "backend/SpeechClips.hpp"
#include "backend/SpeechSynth.hpp"
#include "backend/WorkQueue.hpp"
#include "core/FixedString.hpp"
#include "core/Log.hpp"

namespace orv {
namespace {

// Login writes the cookie under this name and CookieToken looks for it, so changing it leaves
// existing sessions unreachable to their players.
constexpr const char* kSessionCookie = "orvane_session";
constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr const char* kCreated = "New User created successfully";
constexpr size_t kMaxEmailBytes = 254;
constexpr size_t kMaxPasswordBytes = 1024;
// Counted in characters by Utf8Length, unlike the neighbouring limits, which are compared with
// sizes in bytes.
constexpr size_t kMaxPlayerNameChars = 32;
constexpr size_t kMaxDateOfBirthBytes = 32;
constexpr size_t kMaxOwnershipBytes = 512;

HttpResponse Text(int status, std::string body) {
    HttpResponse r;
    r.status = status;
    r.contentType = kTextType;
    r.body = std::move(body);
    return r;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates, nothing
// above U+10FFFF.
bool IsValidUtf8(std::string_view s) {
    // Each pass decodes one character: the lead byte gives the number of continuation bytes, the
    // first bits of the code point and the smallest value that length may encode. For E2 82 AC, cp
    // goes 2, then 130, then 8364 (U+20AC), which is above the minimum of 0x800 and accepted.
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t extra = 0;
        unsigned cp = 0, min = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xe0) == 0xc0) {
            extra = 1, cp = c & 0x1f, min = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2, cp = c & 0x0f, min = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // The index of the character's last byte must lie inside the text. This stops a sequence
        // cut off at the end from being read past the view.
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const auto d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3f);
        }
        // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes
        // must reach, and is refused.
        if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += extra + 1;
    }
    return true;
}

// Folds ASCII letters only and leaves other bytes alone, so UTF-8 text stays intact. Register
// stores the result and Login searches by it, so both must go through here or an address typed
// with capitals would miss its account.
std::string NormaliseEmail(std::string_view email) {
    std::string out(email);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool HasControlCharacters(std::string_view s) {
    // The unsigned type matters: where char is signed, bytes of 0x80 and above would be negative,
    // compare below 0x20 and make every non-ASCII name look like control characters.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

// Accepts the text only when the whole of it is one finite number, so "12abc" fails although its
// start parses. `out` may already have been written when this returns false, so a caller must not
// use it then.
bool ParseNumber(std::string_view text, double& out) {
    if (text.empty()) return false;
    const char* first = text.data();
    // std::from_chars does not take a leading plus sign, so it is stepped over here.
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), out);
    // std::from_chars also reads "inf" and "nan", which the last test turns away.
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// The game keeps every saved number in a float and sends it as the shortest text that reads
// back as that float. A value no float holds as sent (too large, too small, more digits than
// a float keeps) could not have come from the game, and would come back from the next login
// as another value: refused, never rounded.
bool IsGameFloat(double value) {
    const auto f = static_cast<float>(value);
    if (!std::isfinite(f)) return false;
    char text[64];
    // The comparison goes through text because widening the float would not do: 0.1 as a float
    // widens to about 0.1000000015, yet its shortest text is "0.1", which reads back as the value
    // sent. 16777217 becomes the float 16777216, reads back as that and is refused.
    const auto [end, ec] = std::to_chars(text, text + sizeof text, f);
    double back = 0;
    return ec == std::errc() && std::from_chars(text, end, back).ec == std::errc() && back == value;
}

// Upgrade levels rise by 1 in a float from 0, which stops counting at 2^24.
constexpr double kMaxUpgradeLevel = 16777216;

enum class SavedKind { ShipType, ShipLevel, Money, UpgradeLevel };

// Whether the game could have sent `value` for a field of this kind.
bool IsSavedValue(SavedKind kind, double value) {
    if (!IsGameFloat(value)) return false;
    switch (kind) {
        case SavedKind::ShipType:
            return value == 0 || value == 1 || value == 2;
        case SavedKind::ShipLevel:
            return value == 1 || value == 20 || value == 40 || value == 60 || value == 80 ||
                   value == 100;
        case SavedKind::Money:
            return value >= 0;
        case SavedKind::UpgradeLevel:
            // The floor comparison admits whole levels only, so 3 passes and 2.5 does not.
            return value >= 0 && value <= kMaxUpgradeLevel && std::floor(value) == value;
    }
    return false;
}

// Builds the login reply for an account or, given null, for a refusal. Both have the same keys,
// and `allowtoplay` (1 or 0) tells them apart. The password hash and e-mail are left out.
nlohmann::ordered_json PlayerDataJson(const Account* a) {
    nlohmann::ordered_json j;
    // The zeros are spelled out because a default PlayerProgress starts with SLVL at 1, while a
    // refusal reports 0 throughout.
    const PlayerProgress p = a ? a->progress : PlayerProgress{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, {}};
    j["dob"] = a ? a->dateOfBirth : "";
    j["regtime"] = a ? a->regTime : "";
    j["regdate"] = a ? a->regDate : "";
    j["choosechar"] = p.choosechar;
    j["SLVL"] = p.SLVL;
    j["money"] = p.money;
    j["allowtoplay"] = a ? 1 : 0;
    j["position"] = a ? a->position : "";
    j["playername"] = a ? a->playerName : "";
    j["LASERLVL"] = p.LASERLVL;
    j["MAXHPLVL"] = p.MAXHPLVL;
    j["SPEEDLVL"] = p.SPEEDLVL;
    j["DAMAGELVL"] = p.DAMAGELVL;
    j["ENERGYLVL"] = p.ENERGYLVL;
    j["LASERSPEEDLVL"] = p.LASERSPEEDLVL;
    j["RELODINGLVL"] = p.RELODINGLVL;
    j["AllShipBuyChecker"] = p.AllShipBuyChecker;
    return j;
}

HttpResponse Json(const nlohmann::ordered_json& j) {
    HttpResponse r;
    r.contentType = "application/json";
    // With the replace handler, a stored string that is not valid UTF-8 comes out with replacement
    // characters; the default handler would throw and the request would end as an error.
    r.body = j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return r;
}

// The value of our cookie in a Cookie header, if it has the form of a token.
std::string CookieToken(const HttpRequest& req) {
    // Walks the header one `;`-separated part at a time. A part with our name but the wrong form
    // is skipped and the search goes on, so the first well-formed token wins, and an empty result
    // means there was none.
    std::string_view rest = req.cookie;
    while (!rest.empty()) {
        const size_t semi = rest.find(';');
        std::string_view part = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        const std::string_view prefix = std::string_view(kSessionCookie);
        // The exact length is checked first: 14 characters of name, the equals sign and 64 of
        // token make 79. That also keeps the index of the equals sign within the part.
        if (part.size() == prefix.size() + 1 + 64 && part.starts_with(prefix) &&
            part[prefix.size()] == '=') {
            std::string_view token = part.substr(prefix.size() + 1);
            if (token.find_first_not_of("0123456789abcdef") == std::string_view::npos)
                return std::string(token);
        }
    }
    return {};
}

void UtcDateTime(std::string& date, std::string& time) {
    // Date and time are both formatted from this one reading, so a registration at midnight cannot
    // pair the old date with the new time.
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // The reentrant form is needed because registrations run on several pool threads, and gmtime
    // would have them share one static buffer.
    gmtime_r(&now, &tm);
    char d[16], t[16];
    std::strftime(d, sizeof d, "%Y-%m-%d", &tm);
    std::strftime(t, sizeof t, "%H:%M:%S", &tm);
    date = d;
    time = t;
}

// The registration refusal for these fields, or "" when they are acceptable.
std::string RegistrationProblem(std::string_view email, std::string_view password,
                                std::string_view name, std::string_view dob) {
    // The checks run in order and the first that fails supplies the text shown to the player, so
    // emptiness is tested ahead of form for the e-mail, the password and the name.
    if (email.empty()) return "Email is empty";
    if (email.size() > kMaxEmailBytes || HasControlCharacters(email) || !IsValidUtf8(email) ||
        email.find('@') == std::string_view::npos || email.find(' ') != std::string_view::npos)
        return "Email is not valid";
    if (password.empty()) return "Password is empty";
    if (password.size() > kMaxPasswordBytes) return "Password is too long";
    if (name.empty()) return "Player Name is Empty";
    // Encoding is checked before length because the length below is counted in characters. A name
    // of 32 four-byte characters is 128 bytes long and still fits.
    if (!IsValidUtf8(name)) return "Player name is not valid UTF-8";
    if (Utf8Length(name) > kMaxPlayerNameChars)
        return "Player name is too long (at most 32 characters)";
    if (HasControlCharacters(name)) return "Player name contains characters that are not allowed";
    // The game treats every name containing "Guest" as a guest: such an account could not
    // reach its hangar, and its saves would be refused.
    if (name.find("Guest") != std::string_view::npos) return "Player name cannot contain Guest";
    // The date is kept as free text: it is not parsed as a date, and an empty one is accepted.
    if (dob.size() > kMaxDateOfBirthBytes || HasControlCharacters(dob) || !IsValidUtf8(dob))
        return "Date of birth is not valid";
    return {};
}

bool IsLoopback(std::string_view address) {
    // A dual-stack socket reports an IPv4 peer in the mapped form with this prefix. Dropping its
    // seven characters lets the IPv4 test below recognise it.
    if (address.starts_with("::ffff:")) address.remove_prefix(7);
    return address.starts_with("127.") || address == "::1";
}

std::string Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return std::string(s);
}

// The whole of a small file, or nothing (with `error` set).
std::optional<std::string> ReadFile(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// XDG_DATA_HOME counts only when it is an absolute path; otherwise HOME decides. Returns an empty
// string when neither helps, which Start treats as an error. Start also relies on the result
// beginning with "sqlite:".
std::string DefaultDatabaseUrl() {
    namespace fs = std::filesystem;
    fs::path base;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute())
        base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local" / "share";
    if (base.empty()) return {};
    return "sqlite:" + (base / "orvane-backend" / "backend.sqlite3").string();
}

// Opens nothing yet. The metrics exist from here on because the HTTP server's callbacks and the
// save callbacks keep a plain pointer to them.
BackendServer::BackendServer(BackendConfig config, Log& log)
    : config_(std::move(config)), log_(log), metrics_(std::make_unique<BackendMetrics>()) {}

BackendServer::~BackendServer() {
    Stop();
}

// An IPv6 host needs brackets so that its colons are not taken for the port separator. The port is
// the one Start read back from the server, so a configured port of 0 appears here as the port
// picked.
std::string BackendServer::BaseUrl() const {
    const bool v6 = config_.listenHost.find(':') != std::string::npos;
    return std::string(Tls() ? "https://" : "http://") + (v6 ? "[" : "") + config_.listenHost +
           (v6 ? "]" : "") + ":" + std::to_string(port_);
}

std::size_t BackendServer::OpenConnections() const {
    return http_ ? http_->OpenConnections() : 0;
}

// Returns false, with the reason logged, when any step fails, and gives up what it had opened by
// then. Before the database step, resetting the listeners is enough; afterwards Teardown handles
// whatever subset exists.
bool BackendServer::Start() {
    const int threads = std::max(1, config_.threads);
    HttpServerOptions http;
    // TLS files first: a typo in a path must not leave a fresh database behind.
    if (Tls()) {
        std::string error;
        auto cert = ReadFile(config_.tlsCert, error);
        if (!cert) {
            log_.Error("backend not started: cannot read the TLS certificate " + config_.tlsCert +
                       ": " + error);
            return false;
        }
        auto key = ReadFile(config_.tlsKey, error);
        if (!key) {
            log_.Error("backend not started: cannot read the TLS key " + config_.tlsKey + ": " +
                       error);
            return false;
        }
        http.tlsCertPem = std::move(*cert);
        http.tlsKeyPem = std::move(*key);
    }
    // The addresses next: a backend refused on a busy port must not have touched the database.
    http.host = config_.listenHost;
    http.port = config_.listenPort;
    http.ioThreads = std::max(1, config_.ioThreads);
    http.maxConnections = config_.maxConnections;
    http.maxConnectionsPerAddress = config_.maxConnectionsPerAddress;
    http.connectionMemory = config_.connectionMemory;
    http.maxBodyBytes = config_.maxRequestBytes;
    http.requestDeadline = config_.requestDeadline;
    http.accessLog = config_.accessLog;
    // Captures the metrics by plain pointer. That holds because the destructor stops the HTTP
    // server through Stop before any member is destroyed.
    http.onAnswered = [metrics = metrics_.get()](const std::string& path, int status,
                                                 double seconds) {
        metrics->Answered(path, status, seconds);
    };
    http_ = std::make_unique<HttpServer>(
        std::move(http),
        [this](HttpRequest r, HttpResponder res) { Dispatch(std::move(r), std::move(res)); }, log_);
    {
        std::string error;
        // Only claims the address. The handler refers to limiters, queues and a store that do not
        // exist yet, so serving has to wait for http_->Start near the end.
        if (!http_->Listen(error)) {
            log_.Error("backend not started: " + error);
            http_.reset();
            return false;
        }
    }
    if (config_.metricsPort >= 0 && !ListenMetrics()) {
        http_.reset();
        return false;
    }
    if (config_.database.empty()) {
        config_.database = DefaultDatabaseUrl();
        if (config_.database.empty()) {
            log_.Error(
                "backend not started: no HOME or XDG_DATA_HOME for the default database; "
                "give --db");
            Teardown();
            return false;
        }
        std::error_code ec;
        // Skips the seven characters of "sqlite:" to get at the path. Directories are created for
        // the default location only; the parent of a path given by the operator is not created
        // here.
        const auto dir = std::filesystem::path(config_.database.substr(7)).parent_path();
        std::filesystem::create_directories(dir, ec);
        // Replaces the directory's mode with owner-only access, since the file holds e-mail
        // addresses and password hashes. An error here is not reported; a directory that cannot be
        // used shows up when the store is opened.
        if (!ec) std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    }
    store_ = OpenAccountStore(config_.database, log_, threads);
    // Migrate has to succeed before anything else receives the store, because the objects built
    // below expect its tables.
    if (!store_ || !store_->Migrate()) {
        log_.Error("backend not started: the database is unusable");
        Teardown();
        store_.reset();
        return false;
    }
    // Each Argon2id hash takes its memory limit (64 MiB interactive): a few at a time at most.
    const int hashers =
        config_.hashConcurrency > 0 ? config_.hashConcurrency : std::clamp(threads / 2, 1, 4);
    // The same number sizes the hasher and the hashing pool further down, so pool threads do not
    // outnumber the hashes allowed at once. With 16 threads and no explicit setting it is min(16 /
    // 2, 4) = 4; with one thread, 0 is raised to 1.
    hasher_ = std::make_unique<PasswordHasher>(config_.hashCost, hashers);
    loginGuard_ =
        std::make_unique<LoginGuard>(config_.authPerMinute, config_.authBurst,
                                     config_.accountFailuresPerMinute, config_.accountFailureBurst);
    loginAttempts_ =
        std::make_unique<RateLimiter>(config_.loginAttemptsPerMinute, config_.loginAttemptBurst);
    // Uses the same rate settings as failed logins but buckets of its own, so registering does not
    // eat into an address's login allowance.
    registerLimiter_ = std::make_unique<RateLimiter>(config_.authPerMinute, config_.authBurst);
    speechPerClient_ = std::make_unique<RateLimiter>(config_.speechPerMinute, config_.speechBurst);
    speechPerAddress_ = std::make_unique<RateLimiter>(config_.speechPerMinutePerAddress,
                                                      config_.speechBurstPerAddress);
    sessions_ =
        std::make_unique<SessionRegistry>(*store_, config_.sessionLifetime, config_.maxSessions);
    clips_ = std::make_unique<SpeechClips>(config_.maxSpeechClips, config_.maxSpeechBytes,
                                           config_.speechClipLifetime);
    speech_ = std::make_unique<SpeechSynth>(log_);
    battles_ = std::make_unique<BattleDirectory>(config_.battleServers, config_.battleAllocator,
                                                 config_.battleFleet, log_);
    // Over a database that every replica shares, the limits hold across all of them, and a
    // clip spoken on one replica can be fetched from another.
    if (store_->Shared()) {
        // From here these limiters work through the database, so they may block and belong on pool
        // threads. The names passed below keep their buckets apart in the shared storage.
        loginGuard_->ShareThrough(*store_);
        registerLimiter_->ShareThrough(*store_, "register");
        speechPerClient_->ShareThrough(*store_, "speech_client");
        speechPerAddress_->ShareThrough(*store_, "speech_address");
        clips_->ShareThrough(*store_);
        // A second limiter with the same settings. The in-memory one stays in front for Dispatch,
        // and Login asks this one once it is on a pool thread.
        loginAttemptsShared_ = std::make_unique<RateLimiter>(config_.loginAttemptsPerMinute,
                                                             config_.loginAttemptBurst);
        loginAttemptsShared_->ShareThrough(*store_, "login_attempts");
        // The event loop never waits on the database: a flood is cut here first, in memory.
        speechFlood_ = std::make_unique<RateLimiter>(config_.speechPerMinutePerAddress,
                                                     config_.speechBurstPerAddress);
    }

    // SQLite has one writer; PostgreSQL can overlap one batch's flush with the next.
    const bool postgres = config_.database.find("://") != std::string::npos;
    // The store was opened with `threads` connections, so taking one fewer leaves a connection for
    // look-ups while batches commit. 16 threads give 4 committers, 3 give 2, and a single thread
    // still gives 1.
    committer_ =
        std::make_unique<SaveCommitter>(*store_, postgres ? std::clamp(threads - 1, 1, 4) : 1);
    // Separate pools keep slow work from holding up quick work: password hashes and speech can
    // occupy all their threads while saves, look-ups and health checks go on in work_.
    work_ = std::make_unique<WorkQueue>(threads, 4096);
    hashing_ = std::make_unique<WorkQueue>(hashers, 256);
    speaking_ = std::make_unique<WorkQueue>(std::clamp(threads / 8, 1, 2), 64);

    std::string error;
    // Requests can arrive from this call on, so whatever a handler touches must be built above it.
    // If the metrics listener fails to start, the main one is taken down as well.
    if (!http_->Start(error) || (metricsHttp_ && !metricsHttp_->Start(error))) {
        log_.Error("backend not started: " + error);
        Teardown();
        return false;
    }
    port_ = http_->port();
    if (metricsHttp_) LogMetricsAddress();
    // A PostgreSQL URL can carry a user name and password, so the console gets the word only,
    // while an SQLite path is printed in full.
    log_.Console("backend listening on " + BaseUrl() + " with " + std::to_string(threads) +
                 " threads, database " +
                 (config_.database.starts_with("sqlite:") ||
                          config_.database.find("://") == std::string::npos
                      ? config_.database
                      : std::string("PostgreSQL")));
    return true;
}

// Sets up the metrics server with small fixed limits and without TLS or access log. On failure it
// clears its own server, and Start drops the main one.
bool BackendServer::ListenMetrics() {
    HttpServerOptions m;
    m.host = config_.metricsHost;
    m.port = config_.metricsPort;
    m.ioThreads = 1;
    m.maxConnections = 64;
    m.maxConnectionsPerAddress = 16;
    m.maxBodyBytes = 1024;
    m.requestDeadline = std::chrono::milliseconds(5000);
    m.accessLog = false;
    metricsHttp_ = std::make_unique<HttpServer>(
        std::move(m),
        [this](HttpRequest r, HttpResponder res) { ServeMetrics(std::move(r), std::move(res)); },
        log_);
    std::string error;
    if (!metricsHttp_->Listen(error)) {
        log_.Error("backend not started: metrics: " + error);
        metricsHttp_.reset();
        return false;
    }
    metricsPort_ = metricsHttp_->port();
    return true;
}

void BackendServer::LogMetricsAddress() {
    const bool v6 = config_.metricsHost.find(':') != std::string::npos;
    log_.Console("metrics on http://" + std::string(v6 ? "[" : "") + config_.metricsHost +
                 (v6 ? "]" : "") + ":" + std::to_string(metricsPort_) + "/metrics" +
                 (config_.metricsAllowRemote ? " for every address" : " for this machine only"));
}

void BackendServer::ServeMetrics(HttpRequest req, HttpResponder res) {
    // The peer's own address: nothing a client writes in a header counts here.
    if (!config_.metricsAllowRemote && !IsLoopback(req.remoteAddr))
        return res.Send(Text(403, "Metrics are served to this machine only"));
    if (req.method != "GET" || req.path != "/metrics") return res.Send(Text(404, "Not found"));
    // The responder is shared because two places may need it: the queued task, or the refusal
    // below when the queue does not take the task.
    auto shared = std::make_shared<HttpResponder>(std::move(res));
    // Counting live sessions asks the database: off the event loop.
    const bool queued = work_->Post([this, shared] {
        HttpResponse r;
        r.contentType = "text/plain; version=0.0.4; charset=utf-8";
        r.body = MetricsText();
        shared->Send(std::move(r));
    });
    if (!queued) shared->Send(Text(503, "Server busy, try again"));
}

// Can be called before the store and sessions exist; their gauges then keep their defaults. A
// database that fails the ping is not asked to count sessions, which leaves that gauge at -1.
std::string BackendServer::MetricsText() {
    BackendMetrics::Gauges g;
    g.openConnections = OpenConnections();
    if (sessions_) g.cachedSessions = sessions_->CachedCount();
    if (store_) {
        g.databaseUp = store_->Ping();
        g.liveSessions = g.databaseUp ? store_->CountSessions(SessionRegistry::UnixNow()) : -1;
    }
    return metrics_->Render(g);
}

// Finds the address that limits and logs should use. The header is read only when the direct peer
// is a trusted proxy. With a header of "X, C, P" and P trusted, P is skipped, C is returned and X
// is not looked at.
std::string BackendServer::ClientAddress(const HttpRequest& req) const {
    const auto& proxies = config_.trustedProxies;
    auto trusted = [&](const std::string& a) {
        return std::find(proxies.begin(), proxies.end(), a) != proxies.end();
    };
    if (proxies.empty() || req.forwardedFor.empty() || !trusted(req.remoteAddr))
        return req.remoteAddr;
    // Each proxy appends the address it was reached from: the rightmost entry that is not one
    // of ours is the client. Entries further left are the client's own word.
    std::string_view rest = req.forwardedFor;
    while (!rest.empty()) {
        const size_t comma = rest.rfind(',');
        const std::string entry =
            Trim(comma == std::string_view::npos ? rest : rest.substr(comma + 1));
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma);
        // An empty entry, as left by a trailing comma, also ends the search, and the peer's own
        // address is used.
        if (entry.empty() || entry.size() > 45 ||
            entry.find_first_not_of("0123456789abcdefABCDEF.:") != std::string::npos)
            return req.remoteAddr;  // not an address: believe nothing of it
        if (!trusted(entry)) return entry;
    }
    // Each entry was one of our proxies, so the direct peer is the best answer left.
    return req.remoteAddr;
}

void BackendServer::Teardown() {
    // New requests are refused first; then the pools finish what runs and drop what waits
    // (a dropped request is answered 503), the committer commits and answers the saves it
    // holds, and only then may the HTTP server close the connections.
    if (http_) http_->BeginStop();
    for (auto* queue : {work_.get(), hashing_.get(), speaking_.get()})
        if (queue) queue->Stop();
    // Stopped after the queues because a save still running in work_ hands its progress to the
    // committer.
    if (committer_) committer_->Stop();
    if (metricsHttp_) metricsHttp_->BeginStop();
    if (http_) http_->Stop();
    if (metricsHttp_) metricsHttp_->Stop();
    // A null http_ is also what marks the server as stopped, and Stop tests it. The store,
    // sessions and limiters are left to live on until the object is destroyed or Start replaces
    // them.
    http_.reset();
    metricsHttp_.reset();
    work_.reset();
    hashing_.reset();
    speaking_.reset();
    committer_.reset();
}

void BackendServer::Stop() {
    // Makes repeated calls harmless: the destructor after an explicit Stop, or Stop after a failed
    // Start, returns here without logging.
    if (!http_) return;
    Teardown();
    log_.Console("backend stopped");
}

// Runs a handler on a pool and sends what it returns. An exception becomes a 500, and a queue that
// refuses the task a 503, so the client gets an answer either way. The log names the path alone,
// as the body may hold a password.
void BackendServer::RunIn(WorkQueue& queue, HttpRequest request, HttpResponder responder,
                          HttpResponse (BackendServer::*handler)(const HttpRequest&)) {
    auto res = std::make_shared<HttpResponder>(std::move(responder));
    const bool queued = queue.Post([this, req = std::move(request), res, handler] {
        try {
            res->Send((this->*handler)(req));
        } catch (const std::exception&) {
            log_.Error("request " + req.path + " failed inside the backend");
            res->Send(Text(500, "Internal error"));
        }
    });
    if (!queued) res->Send(Text(503, "Server busy, try again"));
}

// Runs on an event-loop thread, so it must not wait on the database, a hash or speech synthesis.
// What it decides here comes from memory; the rest goes to a pool.
void BackendServer::Dispatch(HttpRequest req, HttpResponder res) {
    // Overwrites the peer address with the client's, so that the limiters, logs and speech keys
    // further on agree on who is asking.
    req.remoteAddr = ClientAddress(req);
    const bool post = req.method == "POST", get = req.method == "GET";
    // The frequent progress save first.
    if (post && req.path == "/Orvane/SaveData.php") {
        auto shared = std::make_shared<HttpResponder>(std::move(res));
        // RunIn does not fit here because it sends the handler's return value, and Save has none:
        // the committer answers later. The worker is free for the next request as soon as the save
        // is submitted.
        const bool queued = work_->Post([this, r = std::move(req), shared]() mutable {
            try {
                Save(r, std::move(*shared));
            } catch (const std::exception&) {
                log_.Error("request " + r.path + " failed inside the backend");
                shared->Send(Text(500, "Internal error"));
            }
        });
        if (!queued) shared->Send(Text(503, "Server busy, try again"));
        return;
    }
    if (post && req.path == "/Orvane/checkpass.php") {
        // Counted before queueing, so a flood from one address does not take up the hashing pool.
        // With the default settings an address can make 60 attempts at once and regains two a
        // second.
        if (!loginAttempts_->Allow(req.remoteAddr)) {
            metrics_->Limited(BackendMetrics::Limit::LoginAttempts);
            log_.Warning("login refused: too many attempts from " + req.remoteAddr);
            return res.Send(Text(429, "Too many attempts, try again later"));
        }
        return RunIn(*hashing_, std::move(req), std::move(res), &BackendServer::Login);
    }
    if (post && req.path == "/Orvane/CreateNewUser.php")
        return RunIn(*hashing_, std::move(req), std::move(res), &BackendServer::Register);
    if (post && req.path == "/Orvane/checkver.php") return res.Send(Text(200, config_.versionText));
    // Without a shared database this only looks at the address's bucket, and Speak charges it
    // later. With one, the flood limiter spends from its own in-memory bucket here, and Speak
    // consults the shared bucket on a pool thread.
    if (post && req.path == "/tts/tts.php") {
        // The address's bucket is in memory: a flood is refused before it fills the queue.
        if (speechFlood_ ? !speechFlood_->Allow(req.remoteAddr)
                         : !speechPerAddress_->Available(req.remoteAddr)) {
            metrics_->Limited(BackendMetrics::Limit::Speech);
            return res.Send(Text(429, "Too many speech requests, try again later"));
        }
        return RunIn(*speaking_, std::move(req), std::move(res), &BackendServer::Speak);
    }
    if (get && req.path == "/tts/output.mp3")
        return RunIn(*work_, std::move(req), std::move(res), &BackendServer::FetchSpeech);
    if (get && req.path == "/battle")
        return RunIn(*work_, std::move(req), std::move(res), &BackendServer::Battle);
    if (get && req.path == "/healthz")
        return RunIn(*work_, std::move(req), std::move(res), &BackendServer::Health);
    // A known path asked for with the wrong method ends up here too, as each route above tests
    // both.
    res.Send(Text(404, "Not found"));
}

// Returns the logged-in player, or an empty string when the cookie is missing, is badly formed or
// matches no session. `tokenOut` is written only when a player was found.
std::string BackendServer::SessionPlayer(const HttpRequest& req, std::string* tokenOut) {
    const std::string token = CookieToken(req);
    if (token.empty()) return {};
    auto player = sessions_->PlayerOf(token);
    if (!player) return {};
    if (tokenOut) *tokenOut = token;
    return *player;
}

// Wrong credentials are answered with the usual JSON and `allowtoplay` 0, while limits and storage
// trouble use HTTP error codes. The limits come before the look-up and the hash, so a refused
// attempt costs neither.
HttpResponse BackendServer::Login(const HttpRequest& req) {
    auto form = FormFields::Parse(req.body);
    if (!form) return Text(400, "Malformed form");
    const std::string_view email = form->Get("EmailPost").value_or("");
    const std::string_view password = form->Get("PasswordPost").value_or("");
    // Such input cannot belong to an account, since registration holds to the same limits, so it
    // is refused without a look-up or a hash.
    if (email.empty() || email.size() > kMaxEmailBytes || password.size() > kMaxPasswordBytes)
        return Json(PlayerDataJson(nullptr));
    const std::string account = NormaliseEmail(email);
    // Exists only when the store is shared; otherwise the check in Dispatch was the whole of it.
    if (loginAttemptsShared_ && !loginAttemptsShared_->Allow(req.remoteAddr)) {
        metrics_->Limited(BackendMetrics::Limit::LoginAttempts);
        log_.Warning("login refused: too many attempts from " + req.remoteAddr);
        return Text(429, "Too many attempts, try again later");
    }
    switch (loginGuard_->Check(req.remoteAddr, account)) {
        case LoginGuard::Verdict::Allowed:
            break;
        case LoginGuard::Verdict::AddressLimited:
            metrics_->Limited(BackendMetrics::Limit::LoginAddress);
            log_.Warning("login refused: too many failed logins from " + req.remoteAddr);
            return Text(429, "Too many attempts, try again later");
        case LoginGuard::Verdict::AccountLimited:
            metrics_->Limited(BackendMetrics::Limit::LoginAccount);
            log_.Warning("login refused: too many failed logins for one account, the last from " +
                         req.remoteAddr);
            return Text(429, "Too many attempts, try again later");
    }

    FindResult found = store_->FindByEmail(account);
    if (found.failed) return Text(500, "Storage error");
    if (!found.account) {
        // An unknown e-mail takes this path where a known one takes Verify, and both then send the
        // same JSON, so the reply does not tell which of the two was wrong. The final argument to
        // Failed records whether the account exists.
        hasher_->Decoy(password);
        loginGuard_->Failed(req.remoteAddr, account, password, false);
        log_.Console("login refused from " + req.remoteAddr + ": unknown e-mail");
        return Json(PlayerDataJson(nullptr));
    }
    const Account& a = *found.account;
    // A password already refused for this account is refused again without a hash.
    if (loginGuard_->KnownFailure(account, password) ||
        !hasher_->Verify(password, a.passwordHash)) {
        loginGuard_->Failed(req.remoteAddr, account, password, true);
        log_.Console("login refused for " + a.playerName + " from " + req.remoteAddr +
                     ": wrong password");
        return Json(PlayerDataJson(nullptr));
    }
    loginGuard_->Succeeded(account);
    // The session is tied to the stored player name, which Save later compares with the name in
    // the form. An empty token means no session was made, so the login must not be reported as a
    // success.
    const std::string token = sessions_->Create(a.playerName);
    if (token.empty()) return Text(500, "Storage error");
    metrics_->SessionCreated();
    // HttpOnly keeps scripts from reading the token, and SameSite=Strict keeps it off cross-site
    // requests. The token must be 64 lowercase hex digits, or CookieToken will not accept it when
    // it comes back.
    std::string cookie =
        std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
    // Added under HTTPS only, because a client would not send a Secure cookie back over plain HTTP
    // and the login would be lost.
    if (Tls()) cookie += "; Secure";
    HttpResponse res = Json(PlayerDataJson(&a));
    res.headers.emplace_back("Set-Cookie", cookie);
    log_.Console("login of " + a.playerName + " from " + req.remoteAddr);
    return res;
}

// The limiter comes first, so malformed and refused registrations use up the address's allowance
// as well.
HttpResponse BackendServer::Register(const HttpRequest& req) {
    if (!registerLimiter_->Allow(req.remoteAddr)) {
        metrics_->Limited(BackendMetrics::Limit::Register);
        log_.Warning("registration refused: too many attempts from " + req.remoteAddr);
        return Text(429, "Too many attempts, try again later");
    }
    auto form = FormFields::Parse(req.body);
    if (!form) return Text(400, "Malformed form");
    const std::string_view email = form->Get("EmailPost").value_or("");
    const std::string_view password = form->Get("PasswordPost").value_or("");
    const std::string_view name = form->Get("playernamePost").value_or("");
    const std::string_view dob = form->Get("dateofbirthPost").value_or("");
    // Refusals are 200 with a plain text: the game shows the body of a successful transfer.
    if (std::string problem = RegistrationProblem(email, password, name, dob); !problem.empty())
        return Text(200, problem);

    NewAccount account;
    account.email = NormaliseEmail(email);
    account.playerName = std::string(name);
    account.dateOfBirth = std::string(dob);
    UtcDateTime(account.regDate, account.regTime);
    // The other progress fields keep the defaults of PlayerProgress, so a new account begins with
    // SLVL 1 and upgrade levels of 0.
    account.progress.money = config_.startingMoney;

    // Cheap checks first, so a taken name costs no hash.
    for (auto [result, text] :
         {std::pair{store_->FindByEmail(account.email), "Email is already registered"},
          std::pair{store_->FindByPlayerName(account.playerName),
                    "Player name is already taken"}}) {
        // Both look-ups have already run by now, since the list is built before the loop starts.
        // Their order decides the message: when both are taken, the e-mail is reported.
        if (result.failed) return Text(500, "Storage error");
        if (result.account) return Text(200, text);
    }
    account.passwordHash = hasher_->Hash(password);
    if (account.passwordHash.empty()) return Text(500, "Could not store the password");
    // The store checks for duplicates again because another registration may have taken the e-mail
    // or name since the look-ups, while the hash was being computed.
    switch (store_->CreateAccount(account)) {
        case CreateResult::Created:
            // Logins tried with this e-mail before the account existed were reported to the guard
            // as failures under the same key, so it is told here that the account starts afresh.
            loginGuard_->Succeeded(account.email);
            log_.Console("registered player " + account.playerName + " from " + req.remoteAddr);
            return Text(200, kCreated);
        case CreateResult::EmailTaken:
            return Text(200, "Email is already registered");
        case CreateResult::NameTaken:
            return Text(200, "Player name is already taken");
        case CreateResult::Failed:
            break;
    }
    return Text(500, "Storage error");
}

// Sends exactly one answer on each path: a refusal through the counting wrapper, or the
// committer's result from the callback at the end.
void BackendServer::Save(const HttpRequest& req, HttpResponder original) {
    // Every answer but the committer's is a refusal.
    struct Counted {
        HttpResponder inner;
        BackendMetrics& metrics;
        void Send(HttpResponse r) {
            metrics.Saved(BackendMetrics::Save::Refused);
            inner.Send(std::move(r));
        }
    } responder{std::move(original), *metrics_};
    const std::string player = SessionPlayer(req);
    if (player.empty()) return responder.Send(Text(403, "Not logged in"));
    auto form = FormFields::Parse(req.body);
    if (!form) return responder.Send(Text(400, "Malformed form"));
    // A session may save its own player only. The name must match exactly, and the one used for
    // the save is the session's, not the form's.
    if (form->Get("PNPost").value_or("") != player) {
        log_.Warning("save refused: session of " + player + " tried to save another player from " +
                     req.remoteAddr);
        return responder.Send(Text(403, "Not your player"));
    }
    PlayerProgress p;
    // One row for each numeric field of PlayerProgress. A missing field refuses the whole save, so
    // the defaults in `p` cannot overwrite stored progress; a new numeric field needs a row here.
    const struct {
        const char* name;
        double* field;
        SavedKind kind;
    } numbers[] = {
        {"choosechar", &p.choosechar, SavedKind::ShipType},
        {"SLVL", &p.SLVL, SavedKind::ShipLevel},
        {"money", &p.money, SavedKind::Money},
        {"LASERLVL", &p.LASERLVL, SavedKind::UpgradeLevel},
        {"MAXHPLVL", &p.MAXHPLVL, SavedKind::UpgradeLevel},
        {"SPEEDLVL", &p.SPEEDLVL, SavedKind::UpgradeLevel},
        {"LASERSPEEDLVL", &p.LASERSPEEDLVL, SavedKind::UpgradeLevel},
        {"DAMAGELVL", &p.DAMAGELVL, SavedKind::UpgradeLevel},
        {"ENERGYLVL", &p.ENERGYLVL, SavedKind::UpgradeLevel},
        {"RELODINGLVL", &p.RELODINGLVL, SavedKind::UpgradeLevel},
    };
    // Refused like any other bad save (an HTTP error), which the hangar logs as a failed save.
    for (const auto& [name, field, kind] : numbers) {
        auto value = form->Get(name);
        // Parsing writes straight into `p`, which is dropped if any field is refused, so a bad
        // request changes nothing. SLVL=30, for instance, parses and fits a float but is not one
        // of the ship levels.
        if (!value || !ParseNumber(*value, *field) || !IsSavedValue(kind, *field))
            return responder.Send(Text(400, std::string("Missing or bad field ") + name));
        *field += 0.0;  // -0 is stored as 0
    }
    auto ownership = form->Get("AllShipBuyChecker");
    // The text is stored as it came, without being interpreted. It may be empty, but the field has
    // to be present.
    if (!ownership || ownership->size() > kMaxOwnershipBytes || HasControlCharacters(*ownership) ||
        !IsValidUtf8(*ownership))
        return responder.Send(Text(400, "Missing or bad field AllShipBuyChecker"));
    p.AllShipBuyChecker = std::string(*ownership);
    // Takes the bare responder out of the wrapper, whose Send would count the committer's answer
    // as a refusal.
    auto shared = std::make_shared<HttpResponder>(std::move(responder.inner));
    // The callback runs after this method may have returned, so it captures nothing of the
    // request, only the shared responder and the metrics. "Saved" is sent once the store has
    // reported the progress durable.
    committer_->Submit(player, std::move(p), [shared, metrics = metrics_.get()](SaveResult result) {
        switch (result) {
            case SaveResult::Saved:
                metrics->Saved(BackendMetrics::Save::Ok);
                return shared->Send(Text(200, "Saved"));
            case SaveResult::NoSuchPlayer:
                metrics->Saved(BackendMetrics::Save::Refused);
                return shared->Send(Text(403, "No such player"));
            case SaveResult::Failed:
                break;
        }
        metrics->Saved(BackendMetrics::Save::Failed);
        shared->Send(Text(500, "Storage error"));
    });
}

// The key under which clips and limits are kept. The prefixes keep tokens and addresses from
// colliding. Speak and FetchSpeech must get the same key, so a clip made before logging in is not
// found afterwards, and clients without a session share one slot per address.
std::string BackendServer::SpeechClient(const HttpRequest& req) {
    std::string token;
    if (!SessionPlayer(req, &token).empty()) return "s:" + token;
    return "a:" + req.remoteAddr;
}

HttpResponse BackendServer::Speak(const HttpRequest& req) {
    auto form = FormFields::Parse(req.body);
    if (!form) return Text(400, "Malformed form");
    const std::string_view msg = form->Get("msg").value_or("");
    if (Utf8Length(msg) > config_.maxSpeechChars) return Text(413, "Text too long");
    if (!IsValidUtf8(msg)) return Text(400, "Text is not valid UTF-8");
    const std::string client = SpeechClient(req);
    // Synthesis is the costliest thing a client can ask for without an account.
    if (!speechPerClient_->Available(client) || !speechPerAddress_->Available(req.remoteAddr)) {
        metrics_->Limited(BackendMetrics::Limit::Speech);
        log_.Warning("speech refused: too many requests from " + req.remoteAddr);
        return Text(429, "Too many speech requests, try again later");
    }
    // Charged only after both buckets were found to have room, so a refusal by one does not spend
    // from the other. A synthesis that then fails has still been paid for.
    speechPerClient_->Charge(client);
    speechPerAddress_->Charge(req.remoteAddr);
    std::string mp3 = speech_->SpeakToMp3(msg);
    if (mp3.empty()) return Text(503, "Speech unavailable");
    clips_->Put(client, std::move(mp3));
    // The audio is not in this reply; the client fetches it with a second request, which
    // FetchSpeech answers.
    return Text(200, "OK");
}

HttpResponse BackendServer::FetchSpeech(const HttpRequest& req) {
    auto clip = clips_->Get(SpeechClient(req));
    if (!clip) return Text(404, "No speech yet");
    HttpResponse res;
    res.contentType = "audio/mpeg";
    // The same path serves a different clip after each Speak, so a cached copy would play the
    // previous text.
    res.headers.emplace_back("Cache-Control", "no-store");
    res.body = *clip;
    return res;
}

HttpResponse BackendServer::Battle(const HttpRequest& req) {
    // Only a logged-in player is handed a battle: the allocator's servers are not for anyone
    // who asks.
    if (SessionPlayer(req).empty()) return Text(403, "Not logged in");
    // Separates a backend set up without battles (404) from one that has none to give just now
    // (503), where trying again makes sense.
    if (!battles_->Configured()) return Text(404, "No battle servers configured");
    auto address = battles_->Next();
    if (!address) return Text(503, "No battle available, try again");
    return Text(200, *address);
}

// Runs in the same pool as the saves, so a 503 can mean either a database that does not answer or
// a queue that took no more work.
HttpResponse BackendServer::Health(const HttpRequest&) {
    if (store_->Ping()) return Text(200, "ok");
    return Text(503, "database unavailable");
}

}  // namespace orv
