#pragma once
// A replicated property of a NetworkBehaviour, declared as a member in the order the session
// copies them:
//
//     Networked<float> health{this, 100.0f};
//     Networked<FixedString32> NetworkPlayerName{this, &PlayerName::NickNameChanged};
//
// Only the state authority's writes propagate; elsewhere a write is a local value until the
// next snapshot restores the authority's. The change callback runs once per rendered frame on
// every peer whose value differs from the one it last saw, the writer's included.
#include <functional>
#include <type_traits>
#include <utility>

#include "net/FieldLayout.hpp"
#include "net/NetCodec.hpp"
#include "net/Stream.hpp"

namespace orv {

class NetworkBehaviour;

/// What the session needs of every replicated property, whatever its type.
class NetworkedBase {
public:
    explicit NetworkedBase(NetworkBehaviour* owner);
    NetworkedBase(const NetworkedBase&) = delete;
    NetworkedBase& operator=(const NetworkedBase&) = delete;
    virtual ~NetworkedBase() = default;

    virtual net::FieldFormat Format() const = 0;
    /// Encodes the current value.
    virtual void Write(net::WriteStream& s) const = 0;
    /// Decodes the authority's value, which becomes the current one too. False on bad data.
    virtual bool ReadAuthoritative(net::ReadStream& s) = 0;
    /// Puts the authority's last value back over any local write.
    virtual void RestoreAuthoritative() = 0;
    /// Change detection: true (once) when the value differs from the last one seen.
    virtual bool PollChanged() = 0;
    virtual void MarkSeen() = 0;

    bool hasCallback() const { return static_cast<bool>(onChanged_); }
    void RunCallback() {
        if (onChanged_) onChanged_();
    }

protected:
    /// Marks the owner's object as written here, so the session puts the authority's values
    /// back on a peer without state authority (and looks at no other object's properties).
    void NoteLocalWrite();

    std::function<void()> onChanged_;

private:
    NetworkBehaviour* owner_;
};

template <class T>
class Networked final : public NetworkedBase {
public:
    using Codec = net::NetCodec<T>;

    explicit Networked(NetworkBehaviour* owner, T initial = T{})
        : NetworkedBase(owner), value_(initial), authority_(initial), seen_(initial) {}
    template <class C, class = std::enable_if_t<std::is_base_of_v<NetworkBehaviour, C>>>
    Networked(C* owner, void (C::*onChanged)()) : Networked(owner, T{}, onChanged) {}
    template <class C, class = std::enable_if_t<std::is_base_of_v<NetworkBehaviour, C>>>
    Networked(C* owner, T initial, void (C::*onChanged)())
        : NetworkedBase(owner), value_(initial), authority_(initial), seen_(initial) {
        onChanged_ = [owner, onChanged] { (owner->*onChanged)(); };
    }

    const T& get() const { return value_; }
    operator const T&() const { return value_; }  // NOLINT: reads like the plain field
    Networked& operator=(const T& v) {
        value_ = v;
        NoteLocalWrite();
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_arithmetic_v<T> && std::is_arithmetic_v<U>>>
    Networked& operator+=(U d) {
        value_ = static_cast<T>(value_ + d);
        NoteLocalWrite();
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_arithmetic_v<T> && std::is_arithmetic_v<U>>>
    Networked& operator-=(U d) {
        value_ = static_cast<T>(value_ - d);
        NoteLocalWrite();
        return *this;
    }

    net::FieldFormat Format() const override { return Codec::kFormat; }
    void Write(net::WriteStream& s) const override {
        T copy = value_;
        Codec::Serialize(s, copy);
    }
    bool ReadAuthoritative(net::ReadStream& s) override {
        T v = authority_;
        if (!Codec::Serialize(s, v)) return false;
        authority_ = v;
        value_ = v;
        return true;
    }
    void RestoreAuthoritative() override {
        if (!(value_ == authority_)) value_ = authority_;
    }
    bool PollChanged() override {
        if (value_ == seen_) return false;
        seen_ = value_;
        return true;
    }
    void MarkSeen() override { seen_ = value_; }

private:
    T value_;
    T authority_;
    T seen_;
};

}  // namespace orv
