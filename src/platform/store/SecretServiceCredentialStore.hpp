#pragma once
// Secrets kept by the desktop's Secret Service (GNOME Keyring, KWallet) through libsecret.
#include <chrono>
#include <memory>
#include <string>

#include "engine/store/ProfileStore.hpp"

namespace orv {

class Log;

class SecretServiceCredentialStore final : public CredentialStore {
public:
    /// Connects to the session's Secret Service. Null when none answers within
    /// `probeTimeout`; `reason` then says why. Each later call gives up after `callTimeout`
    /// (a locked keyring may ask the user to unlock it).
    static std::unique_ptr<SecretServiceCredentialStore> Connect(
        Log& log, std::chrono::milliseconds probeTimeout, std::chrono::milliseconds callTimeout,
        std::string& reason);

    bool Store(std::string_view name, std::string_view secret) override;
    std::string Read(std::string_view name, bool* found = nullptr) const override;
    void Delete(std::string_view name) override;

private:
    SecretServiceCredentialStore(Log& log, std::chrono::milliseconds callTimeout)
        : log_(log), callTimeout_(callTimeout) {}

    Log& log_;
    std::chrono::milliseconds callTimeout_;
};

}  // namespace orv
