#pragma once
// Opens the profile and credential stores of this device, picking what the machine offers.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/store/ProfileStore.hpp"
#include "platform/store/DataDirectory.hpp"
#include "platform/store/ProfileLock.hpp"

namespace orv {

class Log;

struct CredentialStoreOptions {
    bool useSecretService = true;                  ///< false: always the encrypted file
    std::chrono::milliseconds probeTimeout{1500};  ///< wait for a secret service to answer
    std::chrono::milliseconds callTimeout{5000};   ///< each later secret service call
    /// The device's own protected store (the Android Keystore), tried first when given: null,
    /// with the reason in its argument, when the device cannot offer it.
    std::function<std::unique_ptr<CredentialStore>(std::string& why)> deviceStore = nullptr;
};

/// The device store when there is one, then the secret service when one answers in time, else the
/// encrypted file in `dataDir`, else (with a warning) secrets kept in memory for this run only.
/// Logs which one it uses.
std::unique_ptr<CredentialStore> OpenCredentialStore(const std::filesystem::path& dataDir, Log& log,
                                                     const CredentialStoreOptions& options = {});

/// The stores a runtime uses, and where their files live.
struct PlatformStores {
    std::filesystem::path dataDir;  ///< empty when nothing could be kept on disk
    /// Where the profile and credentials live: `dataDir`, or a directory of their own inside
    /// it ("instance-2", ...) when another running game holds the data directory's profile.
    std::filesystem::path profileDir;
    std::unique_ptr<ProfileLock> lock;  ///< held while the stores are in use
    std::unique_ptr<ProfileStore> profile;
    std::unique_ptr<CredentialStore> credentials;
};

/// Resolves and creates the data directory (`dataDirOverride` is the --data-dir option; see
/// DataDirectory::Resolve), then opens both stores there, or, when another game holds that
/// profile, in the first free "instance-N" directory inside it, with a warning that says so. Where
/// the disk fails, the store lives in memory for this run, with an error logged. Never returns a
/// null store.
PlatformStores OpenPlatformStores(std::string_view dataDirOverride, const EnvLookup& env, Log& log,
                                  const CredentialStoreOptions& options = {});

}  // namespace orv
