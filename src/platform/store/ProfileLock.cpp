/*
 * Takes a non-blocking exclusive flock on a file in the profile directory and hands the descriptor
 * to the returned object, whose destructor closes it. The file itself stays on disk; the lock
 * decides, not the file's existence.
 */
#include "platform/store/ProfileLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace orv {

ProfileLock::ProfileLock(int fd, std::filesystem::path directory)
    : fd_(fd), directory_(std::move(directory)) {}

ProfileLock::~ProfileLock() {
    ::close(fd_);  // releases the lock
}

std::unique_ptr<ProfileLock> ProfileLock::TryAcquire(const std::filesystem::path& directory,
                                                     std::string& why) {
    const std::filesystem::path path = directory / "profile.lock";
    // O_CLOEXEC keeps the descriptor out of programs this process executes, which could otherwise
    // hold the lock after this object is gone.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = "cannot open " + path.string() + ": " + std::strerror(errno);
        return nullptr;
    }
    // flock locks belong to the open file, so a second open in this process conflicts too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        why = errno == EWOULDBLOCK ? "another Orvane is using the profile in " + directory.string()
                                   : "cannot lock " + path.string() + ": " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<ProfileLock>(new ProfileLock(fd, directory));
}

}  // namespace orv
