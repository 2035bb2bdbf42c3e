/*
 * Takes a game from scene start into a networked battle and back to the hangar when that battle
 * ends or cannot begin. Start settles the network, the settings and the endpoint, then takes the
 * first route that applies: the battle this process still hosts, a stored resume record, or the
 * configured mode. Each attempt registers a fresh Session with the runtime, and Update looks that
 * service up again and maps its connection state onto phase_, retrying, switching to hosting or
 * ending as its timers run out. The endpoint in address_ and port_ is shared by the attempts, the
 * status texts and the resume record, so it is refreshed while connected.
 */
#include "net/SessionLauncher.hpp"

#include <algorithm>

#include "core/Format.hpp"
#include "core/PilotName.hpp"
#include "engine/Runtime.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Text.hpp"
#include "net/EnetNetwork.hpp"
#include "net/HostedRelay.hpp"
#include "net/LossyNetwork.hpp"
#include "net/Session.hpp"

namespace orv {

namespace {
// Least time between two join attempts outside auto mode. It is measured with waited_, which
// TryJoin zeroes, so the default 30 s limit leaves room for about fifteen attempts.
constexpr float kRetrySeconds = 2.0f;
}

// Update may call this with the same text every frame, as it does while resuming. The early return
// on unchanged text keeps that to one log line and one label change.
void SessionLauncher::Say(const std::string& text, LogLevel level) {
    if (text == status_) return;
    status_ = text;
    runtime().log().Write(level, "[SessionLauncher] " + text);
    if (Text* t = statusText.Get()) t->SetText(text);
}

// The runtime owns the returned session. network_ must already be set, and the identity goes in
// here so that it is in place before the caller starts to join or host.
Session& SessionLauncher::NewSession() {
    Session& session = runtime().SetService(std::make_unique<Session>(runtime(), network_));
    session.SetJoinIdentity(
        PilotNameFromProfile(runtime().profile().GetString(ProfileKeys::kPlayerName, "")),
        runtime().settings().Get("SessionPassword"));
    return session;
}

void SessionLauncher::Start() {
    Settings& s = runtime().settings();
    if (auto* custom = runtime().Service<SessionNetwork>(); custom && custom->network) {
        network_ = custom->network;
        onLan_ = false;  // an in-process network: nobody on the local network to answer
    } else {
        network_ = std::make_shared<net::EnetNetwork>();
    }
    // A bad link on purpose, to see how play holds up: this share of datagrams is lost.
    if (const double loss = std::clamp(s.GetDouble("SessionSimulatedLoss", 0.0), 0.0, 0.9);
        loss > 0.0)
        network_ = std::make_shared<net::LossyNetwork>(network_, loss);
    // A new attempt: what the last one left for the hangar is old news.
    s.Set("SessionMessage", "");
    s.Set("SessionEnd", "");
    mode_ = s.Get("SessionMode", "auto");
    address_ = s.Get("SessionAddress", "127.0.0.1");
    // Read wide and checked before narrowing: 70000 cast straight to 16 bits would turn into port
    // 4464 instead of being rejected.
    const long long port = s.GetInt("SessionPort", 7777);
    if (port < 1 || port > 65535) {
        runtime().log().Warning(
            "[SessionLauncher] SessionPort must be between 1 and 65535; using 7777");
        port_ = 7777;
    } else {
        port_ = static_cast<std::uint16_t>(port);
    }
    // A negative setting becomes 0, which Update treats as no time limit.
    joinTimeout_ = static_cast<float>(std::max(0.0, s.GetDouble("SessionJoinTimeout", 30.0)));
    if (const std::string dir = s.Get("DataDir"); !dir.empty())
        resumePath_ = std::filesystem::path(dir) / "resume-token";
    if (HostedRelay* hosted = runtime().Service<HostedRelay>(); hosted && hosted->serving()) {
        // This game still hosts the battle it left (its ship was destroyed): back into it.
        if (NewSession().JoinHosted()) {
            // This route bypasses TryJoin, so the phase, the timer and the endpoint it would have
            // relied on are set by hand. If JoinHosted fails, control falls through to the routes
            // below, which make another session.
            phase_ = Phase::Joining;
            waited_ = 0.0f;
            address_ = "127.0.0.1";
            port_ = hosted->port();
            Say("Back to the battle this game hosts, on port " + std::to_string(port_) + "...");
            return;
        }
    }
    // Host mode skips the record and leaves its file untouched.
    if (!resumePath_.empty() && mode_ != "host") {
        if (auto record = net::LoadResumeRecord(resumePath_)) {
            // Each record serves one return; one for another battle or past its window is
            // worth nothing.
            net::ClearResumeRecord(resumePath_);
            // With a 60 s window, a record saved at 1000 is used at 1045 (age 45) but not at 1061.
            // A negative age, from a clock set back, is turned down too, and the configured mode
            // then decides.
            const std::int64_t age = net::WallSeconds() - record->savedAt;
            if (record->address == address_ && record->port == port_ && age >= 0 &&
                static_cast<double>(age) <= record->holdSeconds) {
                TryResume(*record);
                return;
            }
        }
    }
    if (mode_ == "host") {
        TryHost();
    } else if (mode_ == "join" || mode_ == "dedicated" || mode_ == "auto") {
        TryJoin();
    } else {
        runtime().log().Warning("[SessionLauncher] Unknown SessionMode \"" + mode_ +
                                "\"; using auto");
        // Stored back because Update compares mode_ with "auto" when it chooses between hosting,
        // retrying and giving up.
        mode_ = "auto";
        TryJoin();
    }
}

// Restarts waited_ but not joinWaited_, so the overall join timeout runs across repeated attempts.
void SessionLauncher::TryJoin() {
    NewSession().StartJoin(address_, port_);
    phase_ = Phase::Joining;
    waited_ = 0.0f;
    Say(std::string(mode_ == "dedicated" ? "Joining the server at " : "Joining the battle at ") +
        address_ + ":" + std::to_string(port_) + "...");
}

void SessionLauncher::TryResume(const net::ResumeRecord& record) {
    // While this is set, Update leaves the rejoining text alone during the resume, and answers a
    // closed session with an ordinary join instead of an ending.
    restoring_ = true;
    NewSession().StartResume(record.address, record.port, record.player, record.token,
                             record.holdSeconds);
    phase_ = Phase::Joining;
    waited_ = 0.0f;
    Say("Rejoining the battle at " + address_ + ":" + std::to_string(port_) + "...");
}

// Runs on every connected update, but writes only when the token differs from the last one
// handled. The host itself keeps no record.
void SessionLauncher::KeepResumeRecord(Session& session) {
    if (resumePath_.empty() || session.IsServer() || !session.hasResumeToken()) return;
    if (saved_ && session.resumeToken() == savedToken_) return;
    net::ResumeRecord r;
    r.address = address_;
    r.port = port_;
    r.player = session.LocalPlayer();
    r.token = session.resumeToken();
    r.holdSeconds = session.holdSeconds();
    r.savedAt = net::WallSeconds();
    if (!net::SaveResumeRecord(resumePath_, r))
        runtime().log().Warning("[SessionLauncher] Cannot keep the resume token in " +
                                resumePath_.string());
    // Remembered even when the save failed, so an unwritable directory gives one warning per
    // token, not one per frame.
    savedToken_ = r.token;
    saved_ = true;
}

void SessionLauncher::OnDestroy() {
    // Left on purpose (or never in): nothing to come back to.
    Session* session = runtime().Service<Session>();
    // In any other state the file stays, and the next Start can find it and ask for the ship back.
    if (saved_ && session && session->state() == ConnectionState::Closed) {
        net::ClearResumeRecord(resumePath_);
        saved_ = false;
    }
}

void SessionLauncher::TryHost() {
    ++hostAttempts_;
    net::RelayConfig config;
    // Clamped before narrowing to int: 0 becomes 1 and 400 becomes 255.
    config.maxPlayers = static_cast<int>(
        std::clamp<long long>(runtime().settings().GetInt("SessionMaxPlayers", 16), 1, 255));
    config.name = runtime().settings().Get("SessionName", "Orvane");
    // A host with a password holds a private battle: joiners must know it too.
    if (const std::string password = runtime().settings().Get("SessionPassword");
        !password.empty()) {
        auto access = std::make_shared<net::RelayAccess>();
        if (!access->SetPassword(password)) {
            // Stopping here prevents a battle meant to be private from opening without its
            // password.
            End("Cannot host: the battle password's key cannot be made", "not-started");
            return;
        }
        config.access = std::move(access);
    }
    config.resumeWindowSeconds =
        std::clamp(runtime().settings().GetDouble("SessionResumeWindow", 60.0), 0.0, 3600.0);
    Session& session = NewSession();
    // config is local to this call, so the name and player limit are copied for the discovery
    // answers Update gives later.
    hostName_ = config.name;
    hostMaxPlayers_ = config.maxPlayers;
    if (session.StartHost(port_, config)) {
        phase_ = Phase::Hosting;
        const long long discoveryPort =
            runtime().settings().GetInt("DiscoveryPort", net::kDefaultDiscoveryPort);
        // The range check comes before the cast to 16 bits, and 0 turns discovery off.
        if (onLan_ && discoveryPort > 0 && discoveryPort <= 65535) {
            // Others on the local network find this battle by asking; a busy port costs only
            // that (several hosts on one machine share it).
            auto responder = std::make_unique<net::DiscoveryResponder>();
            std::string error;
            if (responder->Open(static_cast<std::uint16_t>(discoveryPort), error)) {
                discovery_ = std::move(responder);
            } else {
                runtime().log().Warning("[SessionLauncher] No LAN discovery: " + error);
            }
        }
        Say("Hosting a battle on port " + std::to_string(port_) + "...");
        return;
    }
    // In auto mode the first and second failures to host go back to joining, which leads here
    // again if nobody answers within answerTimeout. The third failure ends the attempt.
    if (mode_ == "auto" && hostAttempts_ < 3) {
        // Someone else started hosting meanwhile: join them instead.
        TryJoin();
        return;
    }
    End("Cannot host: " + session.closeReason(), "not-started");
}

void SessionLauncher::End(const std::string& why, const char* outcome) {
    // Ended makes Update return early from now on. The reason is stored before the scene change,
    // and without a hangar scene the message simply stays on screen.
    phase_ = Phase::Ended;
    Say(why, LogLevel::Error);
    runtime().settings().Set("SessionMessage", why);
    runtime().settings().Set("SessionEnd", outcome);
    if (runtime().templates().FindScene(hangarScene)) runtime().LoadScene(hangarScene);
}

void SessionLauncher::Update(float dt) {
    Session* session = runtime().Service<Session>();
    // Handled before the phase check below, so the responder is released once the relay is gone,
    // even after the phase has become Ended.
    if (discovery_) {
        if (session && session->relay()) {
            discovery_->Poll(runtime().time().unscaledTime,
                             {hostName_, static_cast<int>(session->relay()->players().size()),
                              hostMaxPlayers_, port_});
        } else {
            discovery_.reset();  // no longer hosting
        }
    }
    if (!session || phase_ == Phase::Idle || phase_ == Phase::Ended) return;
    // Unscaled time keeps the timeouts independent of the game's time scale. dt stands in when no
    // unscaled step is available, and a negative step counts as 0.
    const float elapsed = std::max(
        0.0f, runtime().time().unscaledDeltaTime > 0 ? runtime().time().unscaledDeltaTime : dt);
    waited_ += elapsed;
    if (phase_ == Phase::Joining) joinWaited_ += elapsed;
    // Auto mode never gives up this way, because it turns to hosting instead.
    const bool gaveUp = phase_ == Phase::Joining && mode_ != "auto" && joinTimeout_ > 0.0f &&
                        joinWaited_ >= joinTimeout_;
    switch (session->state()) {
        case ConnectionState::Connected:
            restoring_ = false;
            // The battle may have moved to another player's game.
            address_ = session->address();
            port_ = session->port();
            // The endpoint must be refreshed first, since the record is written from address_ and
            // port_.
            KeepResumeRecord(*session);
            // After a dropped link the phase is already InSession, so resuming_ is what lets the
            // return be announced, once.
            if (phase_ != Phase::InSession || resuming_) {
                phase_ = Phase::InSession;
                Say(std::string(resuming_             ? "Back in"
                                : session->IsServer() ? "Hosting"
                                                      : "In") +
                    " battle as player " + std::to_string(session->LocalPlayer().value));
                resuming_ = false;
            }
            return;
        case ConnectionState::Resuming:
            if (restoring_) return;
            resuming_ = true;
            phase_ = Phase::InSession;
            // address_ still holds the endpoint of the last connection, so a different one in the
            // session means it is now asking another host.
            Say((session->address() == address_ && session->port() == port_
                     ? std::string("Connection lost: reconnecting to ")
                     : std::string("The host left: moving to ")) +
                session->address() + ":" + std::to_string(session->port()) + "...");
            return;
        case ConnectionState::Connecting:
            if (gaveUp) {
                session->Shutdown("Nobody answered");
                End("Nobody answered at " + address_ + ":" + std::to_string(port_) + " within " +
                        FormatGeneral(joinTimeout_) + " s",
                    "not-started");
            } else if (phase_ == Phase::Joining && mode_ == "auto" && waited_ >= answerTimeout) {
                session->Shutdown("Nobody answered; hosting instead");
                // TryHost registers a new Session, so the local pointer must not be used after
                // this call.
                TryHost();
            } else if (phase_ == Phase::Joining && waited_ >= kRetrySeconds) {
                // A join or dedicated peer keeps asking until a relay answers.
                session->Shutdown("No answer yet; asking again");
                TryJoin();
                Say("Still waiting for " + address_ + ":" + std::to_string(port_) + "...");
            }
            return;
        case ConnectionState::Closed:
        case ConnectionState::Idle:
            if (saved_) {
                net::ClearResumeRecord(resumePath_);
                saved_ = false;
            }
            // Tested before the local-close and refusal checks, so a refused resume leads to a
            // fresh join and not to the hangar.
            if (restoring_) {
                // No ship to return to (gone, or another battle): join afresh.
                restoring_ = false;
                runtime().log().Console("[SessionLauncher] No ship to return to (" +
                                        session->closeReason() + "); joining afresh");
                TryJoin();
                return;
            }
            // This peer closed the session itself, so there is no ending to report.
            if (session->closedLocally()) return;
            if (phase_ == Phase::Joining && session->refused()) {
                // The relay answered and said no (full, another version): asking again will not
                // help.
                End("Could not join: " + session->closeReason(), "not-started");
                return;
            }
            if (gaveUp) {
                End("Nobody answered at " + address_ + ":" + std::to_string(port_) + " within " +
                        FormatGeneral(joinTimeout_) + " s",
                    "not-started");
                return;
            }
            {
                // In and out between two updates (welcomed, then the host left) is an end too.
                const bool neverIn = !session->LocalPlayer().IsValid();
                if (phase_ == Phase::Joining && mode_ != "auto" && neverIn &&
                    waited_ >= kRetrySeconds) {
                    TryJoin();  // never got in (nothing listening yet): ask again
                    Say("Still waiting for " + address_ + ":" + std::to_string(port_) + "...");
                    return;
                }
                // An attempt that closes after 0.1 s waits here until waited_ reaches 2 s, which
                // stops a new session being made every frame.
                if (phase_ == Phase::Joining && mode_ != "auto" && neverIn) return;
            }
            // Reached by an auto-mode join or a host whose session closed before it was given a
            // player id.
            if (phase_ != Phase::InSession && !session->LocalPlayer().IsValid()) {
                End("Could not join: " + session->closeReason(), "not-started");
                return;
            }
            // Written out instead of calling End, because this is logged at the ordinary level and
            // the stored reason omits the "Session ended: " prefix.
            phase_ = Phase::Ended;
            Say("Session ended: " + session->closeReason());
            runtime().settings().Set("SessionMessage", session->closeReason());
            runtime().settings().Set("SessionEnd", "lost");
            if (runtime().templates().FindScene(hangarScene)) runtime().LoadScene(hangarScene);
            return;
    }
}

}  // namespace orv
