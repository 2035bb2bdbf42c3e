#pragma once
// The battle scene's start-up: opens or joins the networked session when the scene loads and
// says on screen what it is doing. Settings (runtime settings, all optional):
//   SessionMode     auto (default): join, or host when nobody answers within half a second;
//                   host; join; dedicated (join a dedicated orvane-server, never host)
//   SessionAddress  relay address to join (default 127.0.0.1)
//   SessionPort     UDP port (default 7777)
//   SessionMaxPlayers, SessionName   when hosting
//   SessionJoinTimeout  seconds a join or dedicated peer keeps asking before it gives up
//                   (default 30; 0 asks for ever)
//   SessionSimulatedLoss  share of datagrams this peer loses each way (0 to 0.9), for trials
//   SessionResumeWindow   when hosting: seconds a dropped player's ship waits (default 60)
// When the session ends without this peer asking (the host went away, a refusal), it shows
// why and returns to the hangar (scene 1), leaving the reason in the setting SessionMessage
// and how it ended in SessionEnd: "not-started" when this peer never got into a battle (the
// port to host on is taken, nobody answered in time, the host refused it), "lost" when a
// battle it was in ended from the other side (the host left, the connection was lost).
#include <memory>
#include <string>

#include "core/Log.hpp"
#include "engine/Component.hpp"
#include "engine/Handle.hpp"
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

    /// What the launcher is doing, as shown.
    const std::string& status() const { return status_; }

private:
    enum class Phase { Idle, Joining, Hosting, InSession, Ended };
    void Say(const std::string& text, LogLevel level = LogLevel::Console);
    Session& NewSession();
    void TryJoin();
    void TryHost();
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
    bool resuming_ = false;  ///< the link dropped; the session is asking to be taken back
    std::string status_;
};

}  // namespace orv
