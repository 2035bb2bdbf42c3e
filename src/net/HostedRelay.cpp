/*
 * Owns at most one relay at a time and drives it from the runtime's fixed steps. Open creates it,
 * then ReceiveNow and SendNow move it along. HandOver only starts the closing: SendNow frees the
 * relay once it reports closed, so fixed steps must go on until then.
 */
#include "net/HostedRelay.hpp"

#include "engine/Runtime.hpp"
#include "net/Session.hpp"

namespace orv {

HostedRelay::HostedRelay(Runtime& runtime) : runtime_(runtime) {
    runtime_.AddSystem(this);
}

HostedRelay::~HostedRelay() {
    runtime_.RemoveSystem(this);
}

HostedRelay& HostedRelay::For(Runtime& runtime) {
    if (HostedRelay* existing = runtime.Service<HostedRelay>()) return *existing;
    return runtime.SetService(std::make_unique<HostedRelay>(runtime));
}

bool HostedRelay::Open(net::Network& network, std::uint16_t port, net::RelayConfig config,
                       std::string& error) {
    if (relay_) {
        error = "a relay already runs in this game";
        return false;
    }
    // Slots well beyond the players: spoofed or half-open connects must not lock anyone out.
    auto listener = network.Listen(port, config.maxPlayers * 2 + 16, error);
    if (!listener) return false;
    // A listener that reports 0 falls back to the requested port. If both are 0, the return
    // destroys the listener, which the relay does not own yet.
    port_ = listener->LocalPort() != 0 ? listener->LocalPort() : port;
    if (port_ == 0) {
        error = "the network cannot say which port it listens on";
        return false;
    }
    closing_ = false;
    relay_ = std::make_unique<net::Relay>(std::move(listener), std::move(config), runtime_.log());
    return true;
}

net::Relay* HostedRelay::serving() const {
    return relay_ && !closing_ && !relay_->standingBy() && !relay_->closed() ? relay_.get()
                                                                             : nullptr;
}

net::Relay* HostedRelay::standingBy() const {
    return relay_ && relay_->standingBy() ? relay_.get() : nullptr;
}

void HostedRelay::HandOver() {
    if (!relay_ || closing_) return;
    // Set before either branch, so a repeated call does nothing and serving() gives null while the
    // relay winds down.
    closing_ = true;
    if (relay_->standingBy()) {
        relay_->CloseNow();
        return;
    }
    relay_->HandOver(runtime_.time().unscaledTime);
}

void HostedRelay::DropStandby() {
    // port_ keeps its old number here, which is harmless: port() tests relay_ first, and Open sets
    // it anew.
    if (relay_ && relay_->standingBy()) relay_.reset();
}

void LeaveForGood(Runtime& runtime) {
    Session* session = runtime.Service<Session>();
    if (session && (session->state() == ConnectionState::Connected ||
                    session->state() == ConnectionState::Connecting ||
                    session->state() == ConnectionState::Resuming))
        session->Shutdown("The game was stopped");
    // Looked up with Service, not For, so leaving never creates the service.
    if (HostedRelay* hosted = runtime.Service<HostedRelay>()) hosted->HandOver();
}

bool StillLeaving(Runtime& runtime) {
    HostedRelay* hosted = runtime.Service<HostedRelay>();
    return hosted && hosted->closing();
}

bool HostedRelay::PumpedBySession() const {
    const Session* session = runtime_.Service<Session>();
    return session && session->pumpsHostedRelay();
}

void HostedRelay::ReceiveNow() {
    const std::uint64_t step = runtime_.time().fixedStepCount;
    if (!relay_ || receivedStep_ == step) return;
    // Stamped only when a relay exists, so one opened later in this step can still receive.
    receivedStep_ = step;
    relay_->Receive(runtime_.time().unscaledTime);
}

void HostedRelay::SendNow() {
    const std::uint64_t step = runtime_.time().fixedStepCount;
    if (!relay_ || sentStep_ == step) return;
    sentStep_ = step;
    relay_->Send(runtime_.time().unscaledTime);
    // Tested after Send, so the last step's send still runs. Pointers obtained from serving() or
    // standingBy() dangle after the reset.
    if (relay_->closed()) {
        relay_.reset();
        closing_ = false;
        port_ = 0;
    }
}

void HostedRelay::FixedStepBegin(double) {
    ReceiveNow();
}

void HostedRelay::FixedStepEnd(double) {
    // Sending here first would use up the step and turn the session's own SendNow into a no-op.
    if (!PumpedBySession()) SendNow();
}

}  // namespace orv
