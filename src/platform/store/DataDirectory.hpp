#pragma once
// Where the game keeps its files on this device: the profile database and the credential file.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

class Log;

/// Looks up an environment variable; nullopt when it is not set. Passed in so that tests
/// never depend on the real environment.
using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;

/// An EnvLookup over the process environment.
EnvLookup ProcessEnvironment();

class DataDirectory {
public:
    /// The data directory: `explicitPath` when not empty (the `--data-dir` option), else
    /// $ORVANE_DATA_DIR, else $XDG_DATA_HOME/orvane, else $HOME/.local/share/orvane. Relative
    /// overrides are taken from the working directory; a relative XDG_DATA_HOME is ignored, as
    /// the XDG rules ask. Empty when no candidate exists (no HOME).
    static std::filesystem::path Resolve(std::string_view explicitPath, const EnvLookup& env);

    /// Creates `dir` and its missing parents; the directory itself gets mode 0700 when it is
    /// created here (an existing directory keeps its mode). False, with an error logged, when
    /// it is missing and cannot be made, or is not a directory.
    [[nodiscard]] static bool Ensure(const std::filesystem::path& dir, Log& log);
};

}  // namespace orv
