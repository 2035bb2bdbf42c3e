#pragma once
// The one-time move of a password that an earlier installation left in the plain profile
// under "Password" into the protected credential store.
#include <string>

#include "core/Log.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/store/ProfileStore.hpp"

namespace orv {

/// Profile key and credential name of the remembered password.
inline constexpr std::string_view kPasswordKey = ProfileKeys::kPassword;

/// When the profile holds "Password": stores it as the credential "Password" (unless the
/// credential store already holds a newer one), deletes the key and flushes. False, keeping
/// the key, when the credential store refuses it, so the password is never lost. True when
/// there was nothing to move or the move completed.
[[nodiscard]] inline bool MovePlainPasswordToCredentials(ProfileStore& profile,
                                                         CredentialStore& credentials, Log& log) {
    if (!profile.HasKey(kPasswordKey)) return true;
    std::string password = profile.GetString(kPasswordKey);  // another kind reads as ""
    bool haveCredential = false;
    (void)credentials.Read(kPasswordKey, &haveCredential);
    if (!password.empty() && !haveCredential && !credentials.Store(kPasswordKey, password)) {
        log.Warning("[ProfileStore] could not move the remembered password to protected storage");
        return false;
    }
    profile.DeleteKey(kPasswordKey);
    const bool flushed = profile.Flush();
    log.Console("[ProfileStore] moved the remembered password out of the profile");
    return flushed;
}

}  // namespace orv
