#pragma once
// The battle scene's start-up: opens or joins the networked session when the scene loads and
// says on screen what it is doing. Settings (runtime settings, all optional):
//   SessionMode     auto (default): join, or host when nobody answers within half a second;
//                   host; join; dedicated (join a dedicated orvane-server, never host)
//   SessionAddress  relay address to join (default 127.0.0.1)
//   SessionPort     UDP port (default 7777)
//   SessionMaxPlayers, SessionName   when hosting
//   SessionPassword the password of a private battle: answers a server's challenge when
//                   joining, makes the battle private when hosting (never sent or logged)
//   SessionJoinTimeout  seconds a join or dedicated peer keeps asking before it gives up
//                   (default 30; 0 asks for ever)
//   SessionSimulatedLoss  share of datagrams this peer loses each way (0 to 0.9), for trials
//   SessionResumeWindow   when hosting: seconds a dropped player's ship waits (default 60)
//   DiscoveryPort   when hosting: UDP port answering LAN discovery (default 7776; 0: none)
// A joining peer keeps its resume token in the data directory (DataDir/resume-token, private):
// restarted within the window after being stopped mid-battle, it asks for its ship back first.
// When the session ends without this peer asking (the host went away, a refusal), it shows
// why and returns to the hangar (scene 1), leaving the reason in the setting SessionMessage
// and how it ended in SessionEnd: "not-started" when this peer never got into a battle (the
// port to host on is taken, nobody answered in time, the host refused it), "lost" when a
// battle it was in ended from the other side (the host left, the connection was lost).
#include <filesystem>
#include <memory>
#include <string>

#include "core/Log.hpp"
#include "engine/Component.hpp"
#include "engine/Handle.hpp"
#include "net/Discovery.hpp"
#include "net/ResumeFile.hpp"
#include "net/Transport.hpp"

namespace orv {

class Text;
class Session;

/// Lets a runtime use another network than ENet (tests use the loopback hub).
struct SessionNetwork {
    std::shared_ptr<net::Network> network;
};

class SessionLauncher final : public Component {
public:
    Handle<Text> statusText;     ///< where to say what is happening (optional)
    float answerTimeout = 0.5f;  ///< seconds to wait for a relay before hosting (auto mode)
    int hangarScene = 1;

    void Start() override;
    void Update(float dt) override;
    void OnDestroy() override;

    /// What the launcher is doing, as shown.
    const std::string& status() const { return status_; }

private:
    enum class Phase { Idle, Joining, Hosting, InSession, Ended };
    void Say(const std::string& text, LogLevel level = LogLevel::Console);
    Session& NewSession();
    void TryJoin();
    void TryHost();
    /// A peer stopped mid-battle asks for its ship back, from the record it left.
    void TryResume(const net::ResumeRecord& record);
    /// Keeps the data directory's resume record in step with the session's token.
    void KeepResumeRecord(Session& session);
    /// Ends the attempt: says why, records it, and returns to the hangar.
    void End(const std::string& why, const char* outcome);

    std::shared_ptr<net::Network> network_;
    std::string mode_;
    std::string address_;
    std::uint16_t port_ = 7777;
    Phase phase_ = Phase::Idle;
    float waited_ = 0.0f;      ///< since the current attempt began
    float joinWaited_ = 0.0f;  ///< since the first join attempt
    float joinTimeout_ = 30.0f;
    int hostAttempts_ = 0;
    bool resuming_ = false;   ///< the link dropped; the session is asking to be taken back
    bool restoring_ = false;  ///< asking for the ship this peer had before a restart
    std::filesystem::path resumePath_;  ///< empty: no data directory, nothing kept
    net::ResumeToken savedToken_{};
    bool saved_ = false;
    std::unique_ptr<net::DiscoveryResponder> discovery_;  ///< while hosting
    std::string hostName_;
    int hostMaxPlayers_ = 0;
    bool onLan_ = true;
    std::string status_;
};

}  // namespace orv
