#include "backend/BackendServer.hpp"

#include <httplib.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>
#include <nlohmann/json.hpp>

#include "backend/AccountStore.hpp"
#include "backend/FormFields.hpp"
#include "backend/PasswordHasher.hpp"
#include "backend/RateLimiter.hpp"
#include "backend/SessionRegistry.hpp"
#include "backend/SpeechClips.hpp"
#include "backend/SpeechSynth.hpp"
#include "core/FixedString.hpp"
#include "core/Log.hpp"

namespace orv {
namespace {

constexpr const char* kSessionCookie = "orvane_session";
constexpr const char* kTextType = "text/plain; charset=utf-8";
constexpr const char* kCreated = "New User created successfully";
constexpr size_t kMaxEmailBytes = 254;
constexpr size_t kMaxPasswordBytes = 1024;
constexpr size_t kMaxPlayerNameChars = 32;
constexpr size_t kMaxDateOfBirthBytes = 32;
constexpr size_t kMaxOwnershipBytes = 512;

void Text(httplib::Response& res, int status, const std::string& body) {
    res.status = status;
    res.set_content(body, kTextType);
}

std::string NormaliseEmail(std::string_view email) {
    std::string out(email);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool HasControlCharacters(std::string_view s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

bool ParseNumber(std::string_view text, double& out) {
    if (text.empty()) return false;
    const char* first = text.data();
    if (*first == '+') ++first;
    auto [end, ec] = std::from_chars(first, text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

nlohmann::ordered_json PlayerDataJson(const Account* a) {
    nlohmann::ordered_json j;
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

void Json(httplib::Response& res, const nlohmann::ordered_json& j) {
    res.status = 200;
    res.set_content(j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                    "application/json");
}

// The value of our cookie in a Cookie header, if it has the form of a token.
std::string CookieToken(const httplib::Request& req) {
    const std::string header = req.get_header_value("Cookie");
    std::string_view rest = header;
    while (!rest.empty()) {
        const size_t semi = rest.find(';');
        std::string_view part = rest.substr(0, semi);
        rest = semi == std::string_view::npos ? std::string_view() : rest.substr(semi + 1);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        const std::string_view prefix = std::string_view(kSessionCookie);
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
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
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
    if (email.empty()) return "Email is empty";
    if (email.size() > kMaxEmailBytes || HasControlCharacters(email) ||
        email.find('@') == std::string_view::npos || email.find(' ') != std::string_view::npos)
        return "Email is not valid";
    if (password.empty()) return "Password is empty";
    if (password.size() > kMaxPasswordBytes) return "Password is too long";
    if (name.empty()) return "Player Name is Empty";
    if (Utf8Length(name) > kMaxPlayerNameChars)
        return "Player name is too long (at most 32 characters)";
    if (HasControlCharacters(name)) return "Player name contains characters that are not allowed";
    // The game treats every name containing "Guest" as a guest: such an account could not
    // reach its hangar, and its saves would be refused.
    if (name.find("Guest") != std::string_view::npos) return "Player name cannot contain Guest";
    if (dob.size() > kMaxDateOfBirthBytes || HasControlCharacters(dob))
        return "Date of birth is not valid";
    return {};
}

}  // namespace

BackendServer::BackendServer(BackendConfig config, Log& log)
    : config_(std::move(config)), log_(log) {}

BackendServer::~BackendServer() {
    Stop();
}

std::string BackendServer::BaseUrl() const {
    const bool v6 = config_.listenHost.find(':') != std::string::npos;
    return std::string(Tls() ? "https://" : "http://") + (v6 ? "[" : "") + config_.listenHost +
           (v6 ? "]" : "") + ":" + std::to_string(port_);
}

bool BackendServer::Start() {
    const int threads = std::max(1, config_.threads);
    store_ = OpenAccountStore(config_.database, log_, threads);
    if (!store_ || !store_->Migrate()) {
        log_.Error("backend not started: the database is unusable");
        store_.reset();
        return false;
    }
    // Each Argon2id hash takes its memory limit (64 MiB interactive): a few at a time at most.
    const int hashers =
        config_.hashConcurrency > 0 ? config_.hashConcurrency : std::clamp(threads / 2, 1, 4);
    hasher_ = std::make_unique<PasswordHasher>(config_.hashCost, hashers);
    loginLimiter_ = std::make_unique<RateLimiter>(config_.authPerMinute, config_.authBurst);
    registerLimiter_ = std::make_unique<RateLimiter>(config_.authPerMinute, config_.authBurst);
    sessions_ =
        std::make_unique<SessionRegistry>(*store_, config_.sessionLifetime, config_.maxSessions);
    clips_ = std::make_unique<SpeechClips>(config_.maxSpeechClips, config_.maxSpeechBytes,
                                           config_.speechClipLifetime);
    speech_ = std::make_unique<SpeechSynth>(log_);

    if (Tls()) {
        auto tls =
            std::make_unique<httplib::SSLServer>(config_.tlsCert.c_str(), config_.tlsKey.c_str());
        if (!tls->is_valid()) {
            log_.Error("backend not started: cannot load the TLS certificate or key");
            return false;
        }
        http_ = std::move(tls);
    } else {
        http_ = std::make_unique<httplib::Server>();
    }
    http_->new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<size_t>(threads));
    };
    // Without it keep-alive clients stall on delayed ACKs.
    http_->set_tcp_nodelay(true);
    http_->set_payload_max_length(config_.maxRequestBytes);
    // A connection holds its request thread while it stays open. Game clients send a request
    // now and then, so the idle timeout is what frees threads; the request cap only bounds a
    // client that streams requests back to back.
    http_->set_keep_alive_max_count(1000);
    http_->set_keep_alive_timeout(2);
    http_->set_read_timeout(10);
    http_->set_write_timeout(10);
    Route();

    if (config_.listenPort == 0) {
        port_ = http_->bind_to_any_port(config_.listenHost);
        if (port_ <= 0) port_ = 0;
    } else if (http_->bind_to_port(config_.listenHost, config_.listenPort)) {
        port_ = config_.listenPort;
    }
    if (port_ == 0) {
        log_.Error("backend not started: cannot listen on " + config_.listenHost + ":" +
                   std::to_string(config_.listenPort));
        http_.reset();
        return false;
    }
    listener_ = std::thread([this] { http_->listen_after_bind(); });
    log_.Console("backend listening on " + BaseUrl() + " with " + std::to_string(threads) +
                 " threads, database " +
                 (config_.database.starts_with("sqlite:") ||
                          config_.database.find("://") == std::string::npos
                      ? config_.database
                      : std::string("PostgreSQL")));
    return true;
}

void BackendServer::Stop() {
    if (!http_) return;
    http_->stop();
    if (listener_.joinable()) listener_.join();
    http_.reset();
    log_.Console("backend stopped");
}

void BackendServer::Route() {
    auto bind =
        [this](void (BackendServer::*handler)(const httplib::Request&, httplib::Response&)) {
            return [this, handler](const httplib::Request& req, httplib::Response& res) {
                (this->*handler)(req, res);
            };
        };
    // Routes are tried in order: the frequent progress save first.
    http_->Post("/Orvane/SaveData.php", bind(&BackendServer::Save));
    http_->Post("/Orvane/checkpass.php", bind(&BackendServer::Login));
    http_->Post("/Orvane/CreateNewUser.php", bind(&BackendServer::Register));
    http_->Post("/Orvane/checkver.php", bind(&BackendServer::CheckVersion));
    http_->Post("/tts/tts.php", bind(&BackendServer::Speak));
    http_->Get("/tts/output.mp3", bind(&BackendServer::FetchSpeech));
    http_->Get("/healthz", bind(&BackendServer::Health));
    http_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return;
        switch (res.status) {
            case 404:
                Text(res, 404, "Not found");
                break;
            case 413:
                Text(res, 413, "Request too large");
                break;
            default:
                break;
        }
    });
    http_->set_exception_handler(
        [this](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
            log_.Error("request " + req.path + " failed inside the backend");
            Text(res, 500, "Internal error");
        });
}

std::string BackendServer::SessionPlayer(const httplib::Request& req, std::string* tokenOut) {
    const std::string token = CookieToken(req);
    if (token.empty()) return {};
    auto player = sessions_->PlayerOf(token);
    if (!player) return {};
    if (tokenOut) *tokenOut = token;
    return *player;
}

void BackendServer::Login(const httplib::Request& req, httplib::Response& res) {
    if (!loginLimiter_->Allow(req.remote_addr)) {
        log_.Warning("login refused: too many attempts from " + req.remote_addr);
        return Text(res, 429, "Too many attempts, try again later");
    }
    auto form = FormFields::Parse(req.body);
    if (!form) return Text(res, 400, "Malformed form");
    const std::string_view email = form->Get("EmailPost").value_or("");
    const std::string_view password = form->Get("PasswordPost").value_or("");
    if (email.empty() || email.size() > kMaxEmailBytes || password.size() > kMaxPasswordBytes)
        return Json(res, PlayerDataJson(nullptr));

    FindResult found = store_->FindByEmail(NormaliseEmail(email));
    if (found.failed) return Text(res, 500, "Storage error");
    if (!found.account) {
        hasher_->Decoy(password);
        log_.Console("login refused from " + req.remote_addr + ": unknown e-mail");
        return Json(res, PlayerDataJson(nullptr));
    }
    const Account& account = *found.account;
    if (!hasher_->Verify(password, account.passwordHash)) {
        log_.Console("login refused for " + account.playerName + " from " + req.remote_addr +
                     ": wrong password");
        return Json(res, PlayerDataJson(nullptr));
    }
    const std::string token = sessions_->Create(account.playerName);
    if (token.empty()) return Text(res, 500, "Storage error");
    std::string cookie =
        std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict";
    if (Tls()) cookie += "; Secure";
    res.set_header("Set-Cookie", cookie);
    log_.Console("login of " + account.playerName + " from " + req.remote_addr);
    Json(res, PlayerDataJson(&account));
}

void BackendServer::Register(const httplib::Request& req, httplib::Response& res) {
    if (!registerLimiter_->Allow(req.remote_addr)) {
        log_.Warning("registration refused: too many attempts from " + req.remote_addr);
        return Text(res, 429, "Too many attempts, try again later");
    }
    auto form = FormFields::Parse(req.body);
    if (!form) return Text(res, 400, "Malformed form");
    const std::string_view email = form->Get("EmailPost").value_or("");
    const std::string_view password = form->Get("PasswordPost").value_or("");
    const std::string_view name = form->Get("playernamePost").value_or("");
    const std::string_view dob = form->Get("dateofbirthPost").value_or("");
    // Refusals are 200 with a plain text: the game shows the body of a successful transfer.
    if (std::string problem = RegistrationProblem(email, password, name, dob); !problem.empty())
        return Text(res, 200, problem);

    NewAccount account;
    account.email = NormaliseEmail(email);
    account.playerName = std::string(name);
    account.dateOfBirth = std::string(dob);
    UtcDateTime(account.regDate, account.regTime);
    account.progress.money = config_.startingMoney;

    // Cheap checks first, so a taken name costs no hash.
    for (auto [result, text] :
         {std::pair{store_->FindByEmail(account.email), "Email is already registered"},
          std::pair{store_->FindByPlayerName(account.playerName),
                    "Player name is already taken"}}) {
        if (result.failed) return Text(res, 500, "Storage error");
        if (result.account) return Text(res, 200, text);
    }
    account.passwordHash = hasher_->Hash(password);
    if (account.passwordHash.empty()) return Text(res, 500, "Could not store the password");
    switch (store_->CreateAccount(account)) {
        case CreateResult::Created:
            log_.Console("registered player " + account.playerName + " from " + req.remote_addr);
            return Text(res, 200, kCreated);
        case CreateResult::EmailTaken:
            return Text(res, 200, "Email is already registered");
        case CreateResult::NameTaken:
            return Text(res, 200, "Player name is already taken");
        case CreateResult::Failed:
            return Text(res, 500, "Storage error");
    }
}

void BackendServer::CheckVersion(const httplib::Request&, httplib::Response& res) {
    Text(res, 200, config_.versionText);
}

void BackendServer::Save(const httplib::Request& req, httplib::Response& res) {
    const std::string player = SessionPlayer(req);
    if (player.empty()) return Text(res, 403, "Not logged in");
    auto form = FormFields::Parse(req.body);
    if (!form) return Text(res, 400, "Malformed form");
    if (form->Get("PNPost").value_or("") != player) {
        log_.Warning("save refused: session of " + player + " tried to save another player from " +
                     req.remote_addr);
        return Text(res, 403, "Not your player");
    }
    PlayerProgress p;
    const std::pair<const char*, double*> numbers[] = {
        {"choosechar", &p.choosechar},
        {"SLVL", &p.SLVL},
        {"money", &p.money},
        {"LASERLVL", &p.LASERLVL},
        {"MAXHPLVL", &p.MAXHPLVL},
        {"SPEEDLVL", &p.SPEEDLVL},
        {"LASERSPEEDLVL", &p.LASERSPEEDLVL},
        {"DAMAGELVL", &p.DAMAGELVL},
        {"ENERGYLVL", &p.ENERGYLVL},
        {"RELODINGLVL", &p.RELODINGLVL},
    };
    for (const auto& [name, field] : numbers) {
        auto value = form->Get(name);
        if (!value || !ParseNumber(*value, *field))
            return Text(res, 400, std::string("Missing or bad field ") + name);
    }
    auto ownership = form->Get("AllShipBuyChecker");
    if (!ownership) return Text(res, 400, "Missing or bad field AllShipBuyChecker");
    if (ownership->size() > kMaxOwnershipBytes || HasControlCharacters(*ownership))
        return Text(res, 400, "Missing or bad field AllShipBuyChecker");
    p.AllShipBuyChecker = std::string(*ownership);
    switch (store_->SaveProgress(player, p)) {
        case SaveResult::Saved:
            return Text(res, 200, "Saved");
        case SaveResult::NoSuchPlayer:
            return Text(res, 403, "No such player");
        case SaveResult::Failed:
            return Text(res, 500, "Storage error");
    }
}

std::string BackendServer::SpeechClient(const httplib::Request& req) {
    std::string token;
    if (!SessionPlayer(req, &token).empty()) return "s:" + token;
    return "a:" + req.remote_addr;
}

void BackendServer::Speak(const httplib::Request& req, httplib::Response& res) {
    auto form = FormFields::Parse(req.body);
    if (!form) return Text(res, 400, "Malformed form");
    const std::string_view msg = form->Get("msg").value_or("");
    if (Utf8Length(msg) > config_.maxSpeechChars) return Text(res, 413, "Text too long");
    std::string mp3 = speech_->SpeakToMp3(msg);
    if (mp3.empty()) return Text(res, 503, "Speech unavailable");
    clips_->Put(SpeechClient(req), std::move(mp3));
    Text(res, 200, "OK");
}

void BackendServer::FetchSpeech(const httplib::Request& req, httplib::Response& res) {
    auto clip = clips_->Get(SpeechClient(req));
    if (!clip) return Text(res, 404, "No speech yet");
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_content(*clip, "audio/mpeg");
}

void BackendServer::Health(const httplib::Request&, httplib::Response& res) {
    if (store_->Ping()) return Text(res, 200, "ok");
    Text(res, 503, "database unavailable");
}

}  // namespace orv
