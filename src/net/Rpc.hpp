#pragma once
// A remote call of a NetworkBehaviour, declared as a member with its rule beside the method:
//
//     Rpc<Vec3> RPC_SpawnExplosion{this, &SpaceshipController::SpawnExplosion,
//                                  RpcSources::InputAuthority, RpcTargets::All};
//     RPC_SpawnExplosion(position);
//
// The session checks the rule when the call is made (a refused call is logged and runs
// nowhere), at the relay, and again on receipt, so game code never checks it.
#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "net/NetCodec.hpp"
#include "net/RpcRules.hpp"
#include "net/Stream.hpp"

namespace orv {

class NetworkBehaviour;

class RpcBase {
public:
    RpcBase(NetworkBehaviour* owner, RpcRule rule);
    RpcBase(const RpcBase&) = delete;
    RpcBase& operator=(const RpcBase&) = delete;
    virtual ~RpcBase() = default;

    RpcRule rule() const { return rule_; }
    NetworkBehaviour& owner() const { return *owner_; }
    /// Position among the behaviour's calls, in declaration order.
    int index() const { return index_; }
    /// Decodes arguments and runs the body; false (nothing run) on bad arguments.
    virtual bool Dispatch(net::ReadStream& args) = 0;

protected:
    /// Applies the rule for a call made here; runs `body` here when it should.
    void Call(std::vector<std::uint8_t> args, const std::function<void()>& body);

private:
    NetworkBehaviour* owner_;
    RpcRule rule_;
    int index_ = 0;
};

template <class... Args>
class Rpc final : public RpcBase {
public:
    /// `method` is a member of C taking Args (by value or const reference).
    template <class C, class M, class = std::enable_if_t<std::is_base_of_v<NetworkBehaviour, C>>>
    Rpc(C* owner, M method, RpcSources sources, RpcTargets targets)
        : RpcBase(owner, {sources, targets}),
          body_([owner, method](Args... a) { (owner->*method)(a...); }) {}

    /// Makes the call.
    void operator()(Args... args) {
        net::WriteStream w(net::kMaxRpcArgBytes);
        (net::NetCodec<Args>::Serialize(w, args), ...);
        std::tuple<Args...> saved(args...);
        Call(w.Take(), [this, &saved] { std::apply(body_, saved); });
    }

    bool Dispatch(net::ReadStream& in) override {
        std::tuple<Args...> values;
        const bool ok = std::apply(
            [&in](Args&... a) { return (net::NetCodec<Args>::Serialize(in, a) && ... && true); },
            values);
        if (!ok || in.bitsLeft() >= 8) return false;
        std::apply(body_, values);
        return true;
    }

private:
    std::function<void(Args...)> body_;
};

}  // namespace orv
