/*
 * Chooses where the profile and credentials live for this run, falling back step by step to
 * memory. OpenPlatformStores locks the data directory or a numbered one inside it, opens the
 * SQLite profile there, and passes the same directory to OpenCredentialStore. An empty path stands
 * for "no usable directory" throughout and leads past the file-based stores.
 */
#include "platform/store/PlatformStores.hpp"

#include "core/Log.hpp"
#include "engine/store/MemoryProfileStore.hpp"
#include "platform/store/FileCredentialStore.hpp"
#include "platform/store/SqliteProfileStore.hpp"
#ifdef ORVANE_HAVE_LIBSECRET
#include "platform/store/SecretServiceCredentialStore.hpp"
#endif

namespace orv {

namespace fs = std::filesystem;

namespace {
/// Games that may run at once on one data directory, each with its own profile.
constexpr int kMaxInstances = 16;
}  // namespace

// The first store that opens is returned, and the memory store at the end cannot be refused, so
// the result is never null.
std::unique_ptr<CredentialStore> OpenCredentialStore(const fs::path& dataDir, Log& log,
                                                     const CredentialStoreOptions& options) {
    if (options.deviceStore) {
        std::string reason;
        if (auto store = options.deviceStore(reason)) {
            log.Console("[CredentialStore] using the device's keystore");
            return store;
        }
        log.Warning("[CredentialStore] no device keystore (" + reason + ")");
    }
#ifdef ORVANE_HAVE_LIBSECRET
    if (options.useSecretService) {
        std::string reason;
        if (auto store = SecretServiceCredentialStore::Connect(log, options.probeTimeout,
                                                               options.callTimeout, reason)) {
            log.Console("[CredentialStore] using the desktop secret service");
            return store;
        }
        log.Console("[CredentialStore] no secret service (" + reason + ")");
    }
#endif
    // From OpenPlatformStores the path is empty when no lock was obtained, so no credential file
    // is touched that another game may be using.
    if (!dataDir.empty()) {
        if (auto store = FileCredentialStore::Open(dataDir, log)) {
            log.Console("[CredentialStore] using the encrypted file " + store->path().string());
            return store;
        }
    }
    log.Error("[CredentialStore] no protected storage; a remembered password lasts this run only");
    return std::make_unique<MemoryCredentialStore>();
}

PlatformStores OpenPlatformStores(std::string_view dataDirOverride, const EnvLookup& env, Log& log,
                                  const CredentialStoreOptions& options) {
    // Members are destroyed in reverse order of declaration, so both stores go before the lock
    // that guards their directory.
    PlatformStores stores;
    fs::path dir = DataDirectory::Resolve(dataDirOverride, env);
    if (DataDirectory::Ensure(dir, log)) stores.dataDir = dir;
    if (!stores.dataDir.empty()) {
        log.Console("[ProfileStore] data directory " + stores.dataDir.string());
        std::string why;
        stores.lock = ProfileLock::TryAcquire(stores.dataDir, why);
        // The data directory itself counts as the first place, so the names run from instance-2 to
        // instance-16. `why` keeps the reason the first lock was refused for the messages, while
        // later refusals land in `busy` and are dropped.
        for (int n = 2; !stores.lock && n <= kMaxInstances; ++n) {
            const fs::path own = stores.dataDir / ("instance-" + std::to_string(n));
            std::string busy;
            if (DataDirectory::Ensure(own, log)) stores.lock = ProfileLock::TryAcquire(own, busy);
            if (stores.lock)
                log.Warning("[ProfileStore] " + why + "; this game uses its own profile in " +
                            own.string());
        }
        if (stores.lock) {
            stores.profileDir = stores.lock->directory();
            stores.profile = SqliteProfileStore::Open(stores.profileDir, log);
        } else {
            log.Error("[ProfileStore] " + why);
        }
    }
    // Reached without a directory, without a lock, or when SQLite could not open the profile. In
    // the last case profileDir is still set, so credentials can still be kept on disk.
    if (!stores.profile) {
        log.Error("[ProfileStore] the profile is kept in memory and will not survive a restart");
        stores.profile = std::make_unique<MemoryProfileStore>();
    }
    stores.credentials = OpenCredentialStore(stores.profileDir, log, options);
    return stores;
}

}  // namespace orv
