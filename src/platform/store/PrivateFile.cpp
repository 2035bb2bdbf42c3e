/*
 * File helpers for the stores: reading with a size limit, replacing a file in one step, creating a
 * private one and moving a damaged one aside. New contents go to a temporary file in the same
 * directory, are synced, and are then renamed over the target, so a reader sees either the old
 * file or the new one. Failures come back as text in `error`, built from errno, and Fd closes
 * descriptors on early returns.
 */
#include "platform/store/PrivateFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace orv {

namespace fs = std::filesystem;

namespace {
// Call it straight after the failure, before a cleanup call such as unlink can change errno.
std::string Errno(std::string_view what, const fs::path& path) {
    return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

/// Closes a descriptor on every path out of a function.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to the caller, who must close it; the destructor then sees -1 and does
    // nothing.
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// write may take fewer bytes than it was given: if 4 of 10 are taken, the loop goes on with the
// other 6. An interrupted call is repeated, and a result of 0 counts as failure so that the loop
// cannot spin.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}
}  // namespace

ReadStatus ReadSmallFile(const fs::path& path, std::size_t maxBytes, std::string& out,
                         std::string& error) {
    // O_NOFOLLOW makes a symbolic link at the final name fail to open, which is reported as
    // Failed; only ENOENT counts as Missing.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) {
        if (errno == ENOENT) return ReadStatus::Missing;
        error = Errno("cannot open", path);
        return ReadStatus::Failed;
    }
    struct stat st {};
    // Checks the opened file, not the path, so a rename in between cannot change what is being
    // read.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        error = path.string() + " is not a regular file";
        return ReadStatus::Failed;
    }
    if (static_cast<std::size_t>(st.st_size) > maxBytes) {
        error = path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
        return ReadStatus::TooLarge;
    }
    // `out` is untouched by the earlier returns, but a failure inside the loop can leave part of
    // the file in it. A file of exactly maxBytes is accepted.
    out.clear();
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = Errno("cannot read", path);
            return ReadStatus::Failed;
        }
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > maxBytes) {  // grew while being read
            error = path.string() + " is larger than " + std::to_string(maxBytes) + " bytes";
            return ReadStatus::TooLarge;
        }
    }
    return ReadStatus::Ok;
}

bool WritePrivateFileAtomically(const fs::path& path, std::string_view bytes, std::string& error) {
    // The temporary file sits beside the target because rename cannot cross file systems. mkostemp
    // fills in the X characters in place, so it needs a writable, terminated copy.
    std::string temp = path.string() + ".tmp-XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    Fd fd(::mkostemp(name.data(), O_CLOEXEC));  // mkostemp creates the file with mode 0600
    if (fd.get() < 0) {
        error = Errno("cannot create a temporary file beside", path);
        return false;
    }
    const fs::path tempPath(name.data());
    // Synced before the rename; otherwise a crash could leave the final name on an empty or
    // partial file.
    const bool written =
        ::fchmod(fd.get(), 0600) == 0 && WriteAll(fd.get(), bytes) && ::fsync(fd.get()) == 0;
    // close can still report a write error, so its result counts. The descriptor is released first
    // so that Fd does not close that number again.
    if (!written || ::close(fd.release()) != 0) {
        error = Errno("cannot write", tempPath);
        ::unlink(tempPath.c_str());
        return false;
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) {
        error = Errno("cannot replace", path);
        ::unlink(tempPath.c_str());
        return false;
    }
    // The rename is durable only once the directory entry is on disk.
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    Fd dirFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // The result is ignored because the new contents are already in place under the final name.
    if (dirFd.get() >= 0) ::fsync(dirFd.get());
    return true;
}

// An existing file also counts as success and keeps its contents and mode, since nothing truncates
// it and 0600 applies only on creation.
bool CreatePrivateFile(const fs::path& path, std::string& error) {
    Fd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
        error = Errno("cannot open", path);
        return false;
    }
    return true;
}

fs::path SetAsideFile(const fs::path& path, std::initializer_list<std::string_view> companions,
                      std::string& error) {
    std::error_code ec;
    for (int n = 1; n <= 1000; ++n) {
        fs::path target = path.string() + ".damaged-" + std::to_string(n);
        // Takes the first free number: with .damaged-1 and .damaged-2 present, the file becomes
        // .damaged-3. symlink_status makes a dangling link count as taken too.
        if (fs::exists(fs::symlink_status(target, ec))) continue;
        if (::rename(path.c_str(), target.c_str()) != 0) {
            error = Errno("cannot rename", path);
            return {};
        }
        // Companions keep their suffix behind the new name: for "a.db" and suffix "-x", "a.db-x"
        // becomes "a.db.damaged-1-x". A missing companion is skipped.
        for (std::string_view suffix : companions) {
            fs::path from = path.string() + std::string(suffix);
            if (fs::exists(fs::symlink_status(from, ec))) {
                fs::path to = target.string() + std::string(suffix);
                // A companion left behind (a rollback journal) would be applied to the next
                // file of that name, so one that cannot be moved is removed.
                if (::rename(from.c_str(), to.c_str()) != 0) fs::remove(from, ec);
            }
        }
        return target;
    }
    error = "too many damaged copies of " + path.string() + " already";
    return {};
}

}  // namespace orv
