#pragma once
// The relay a listen-mode game runs: a runtime service of its own rather than part of one
// Session, so the battle goes on while the game's own player is in the hangar, the summary or
// the login screen, and "Enter battle" joins it again. It also holds an heir's standby relay,
// listening before its time, until the battle moves here. Receives at the start of each fixed
// step and sends at its end, whatever scene is loaded.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/FrameSystem.hpp"
#include "net/Relay.hpp"

namespace orv {

class Runtime;

class HostedRelay final : public FrameSystem {
public:
    explicit HostedRelay(Runtime& runtime);
    ~HostedRelay() override;
    HostedRelay(const HostedRelay&) = delete;
    HostedRelay& operator=(const HostedRelay&) = delete;

    /// The runtime's hosted relay service, made on first use.
    static HostedRelay& For(Runtime& runtime);

    /// Opens a relay on `port` (0: any free port; a standby relay when config.standby). False,
    /// with `error`, when the port cannot be opened or a relay is already running here.
    [[nodiscard]] bool Open(net::Network& network, std::uint16_t port, net::RelayConfig config,
                            std::string& error);
    /// The relay while it serves a battle (not standing by, not closed), else null.
    net::Relay* serving() const;
    /// The relay while it stands by for a battle to move here, else null.
    net::Relay* standingBy() const;
    /// The port the relay listens on (0: none).
    std::uint16_t port() const { return relay_ ? port_ : 0; }
    /// True while a relay that was told to go still tells its players (a second at most).
    bool closing() const { return relay_ && closing_; }
    /// The game is going: the battle moves to the heir (or ends); the relay closes once its
    /// players have been told.
    void HandOver();
    /// Lets a standby relay go (another player became the heir).
    void DropStandby();

    /// The relay's receive and send of this fixed step, once each: the hosting session calls
    /// them around its own (its messages then cross in the same step); otherwise the step's
    /// own phases do.
    void ReceiveNow();
    void SendNow();

    void FixedStepBegin(double dt) override;
    void FixedStepEnd(double dt) override;

private:
    /// Whether a session of this runtime that joined this relay pumps it.
    bool PumpedBySession() const;

    Runtime& runtime_;
    std::unique_ptr<net::Relay> relay_;
    std::uint16_t port_ = 0;
    bool closing_ = false;
    std::uint64_t receivedStep_ = ~0ull;  // fixed step of the last receive
    std::uint64_t sentStep_ = ~0ull;
};

/// The game is going for good (menu, window, signal, the run's end): its session is left
/// properly (a joiner's ship leaves at once rather than waiting for a return), and a battle it
/// hosts moves to the heir's game instead of vanishing, wherever its own player was. Keep
/// ticking the runtime while StillLeaving holds (a second at most).
void LeaveForGood(Runtime& runtime);
bool StillLeaving(Runtime& runtime);

}  // namespace orv
