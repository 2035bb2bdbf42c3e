/*
 * Chooses the data directory from an override and the environment, then makes it on disk. Resolve
 * only works out a path and creates nothing; its result, including the empty path that means no
 * candidate, is meant to go to Ensure, which creates the directory or logs why it cannot.
 */
#include "platform/store/DataDirectory.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Log.hpp"

namespace orv {

namespace fs = std::filesystem;

EnvLookup ProcessEnvironment() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        // Copied at once, since a later change to the environment may invalidate the pointer from
        // getenv.
        return std::string(value);
    };
}

namespace {
// A variable set to nothing counts as unset, so the search moves on to the next candidate.
std::optional<std::string> NonEmpty(const EnvLookup& env, std::string_view name) {
    std::optional<std::string> value = env(name);
    if (value && value->empty()) return std::nullopt;
    return value;
}

fs::path Absolute(const fs::path& p) {
    std::error_code ec;
    fs::path abs = fs::absolute(p, ec);
    // Dots are folded as text, without looking at the disk: "a/../data" from /home/u gives
    // /home/u/data.
    return (ec ? p : abs).lexically_normal();
}
}  // namespace

fs::path DataDirectory::Resolve(std::string_view explicitPath, const EnvLookup& env) {
    if (!explicitPath.empty()) return Absolute(fs::path(explicitPath));
    if (auto dir = NonEmpty(env, "ORVANE_DATA_DIR")) return Absolute(fs::path(*dir));
    if (auto xdg = NonEmpty(env, "XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
        return (fs::path(*xdg) / "orvane").lexically_normal();
    }
    if (auto home = NonEmpty(env, "HOME"); home && fs::path(*home).is_absolute()) {
        return (fs::path(*home) / ".local" / "share" / "orvane").lexically_normal();
    }
    return {};
}

bool DataDirectory::Ensure(const fs::path& dir, Log& log) {
    if (dir.empty()) {
        log.Error("[DataDirectory] no data directory: set HOME, XDG_DATA_HOME or ORVANE_DATA_DIR");
        return false;
    }
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    // Parents get default permissions; only the last directory is made with 0700. The second test
    // stops at the root, which is its own parent.
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        fs::create_directories(dir.parent_path(), ec);  // a failure shows in mkdir below
    }
    const bool created = ::mkdir(dir.c_str(), 0700) == 0;
    // EEXIST is not yet a failure: another process may have made the directory since the first
    // check, and the is_directory test below decides.
    if (!created && errno != EEXIST) {
        log.Error("[DataDirectory] cannot create " + dir.string() + ": " + std::strerror(errno));
        return false;
    }
    if (!fs::is_directory(dir, ec)) {
        log.Error("[DataDirectory] " + dir.string() + " is not a directory");
        return false;
    }
    // mkdir honours the umask; make sure the new directory is the user's alone.
    if (created) ::chmod(dir.c_str(), 0700);
    return true;
}

}  // namespace orv
