#pragma once
// The credential store of Android: secrets are encrypted with an AES key that lives in the
// Android Keystore (it never leaves the keystore) and kept, encrypted, in the app's private
// preferences. The Java side is in the activity (OrvaneActivity.vault*); this class calls it
// through JNI. Compiled only for Android.
#ifdef __ANDROID__
#include <memory>
#include <string>

#include "engine/store/ProfileStore.hpp"

namespace orv {

class Log;

class AndroidKeystoreCredentialStore final : public CredentialStore {
public:
    /// The store, or null with the reason in `why` when the activity or the keystore cannot
    /// be used.
    static std::unique_ptr<AndroidKeystoreCredentialStore> Open(Log& log, std::string& why);

    bool Store(std::string_view name, std::string_view secret) override;
    std::string Read(std::string_view name, bool* found = nullptr) const override;
    void Delete(std::string_view name) override;

private:
    explicit AndroidKeystoreCredentialStore(Log& log) : log_(log) {}
    Log& log_;
};

}  // namespace orv
#endif
