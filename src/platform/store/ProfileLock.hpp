#pragma once
// Keeps a profile directory to one running game: an exclusive lock on `profile.lock` in it,
// held for as long as the object lives and released by the system if the game dies.
#include <filesystem>
#include <memory>
#include <string>

namespace orv {

class ProfileLock {
public:
    ~ProfileLock();
    ProfileLock(const ProfileLock&) = delete;
    ProfileLock& operator=(const ProfileLock&) = delete;

    /// The lock on `directory`, or null when another process (or another lock in this one)
    /// holds it or the lock file cannot be made; `why` says which.
    static std::unique_ptr<ProfileLock> TryAcquire(const std::filesystem::path& directory,
                                                   std::string& why);
    const std::filesystem::path& directory() const { return directory_; }

private:
    ProfileLock(int fd, std::filesystem::path directory);
    int fd_;
    std::filesystem::path directory_;
};

}  // namespace orv
