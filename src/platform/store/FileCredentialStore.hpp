#pragma once
// Secrets in an encrypted file in the data directory, for machines with no secret service.
// The file is sealed with a random key kept in a second file beside it; both are 0600. This
// keeps secrets from other users of the machine and from copies of the file taken without
// the key (a backup that skips it); it does not protect them from the same user's programs.
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "engine/store/ProfileStore.hpp"

namespace orv {

class Log;

class FileCredentialStore final : public CredentialStore {
public:
    static constexpr std::string_view kFileName = "credentials.bin";
    static constexpr std::string_view kKeyFileName = "credentials.key";

    /// Opens the store in `dataDir` (which must exist), creating the key on first use. A file
    /// that cannot be decrypted is set aside with a warning and the store starts empty. Null,
    /// with an error logged, when the key can neither be read nor made.
    static std::unique_ptr<FileCredentialStore> Open(const std::filesystem::path& dataDir,
                                                     Log& log);

    ~FileCredentialStore() override;
    FileCredentialStore(const FileCredentialStore&) = delete;
    FileCredentialStore& operator=(const FileCredentialStore&) = delete;

    bool Store(std::string_view name, std::string_view secret) override;
    std::string Read(std::string_view name, bool* found = nullptr) const override;
    void Delete(std::string_view name) override;

    /// The encrypted file.
    const std::filesystem::path& path() const { return path_; }

private:
    FileCredentialStore(std::filesystem::path dir, Log& log);
    bool LoadKey();
    void LoadSecrets();
    bool Save();

    std::filesystem::path path_;
    std::filesystem::path keyPath_;
    Log& log_;
    std::string key_;
    std::map<std::string, std::string, std::less<>> secrets_;
};

}  // namespace orv
