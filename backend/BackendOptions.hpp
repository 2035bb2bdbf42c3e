#pragma once
// The command line of orvane-backend.
#include <string>
#include <vector>

#include "backend/BackendConfig.hpp"

namespace orv {

struct BackendOptions {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    BackendConfig config;
    std::string message;  ///< the error, for Action::Error
};

/// Parses the arguments after the program name.
[[nodiscard]] BackendOptions ParseBackendOptions(const std::vector<std::string>& args);
/// The --help text.
[[nodiscard]] std::string BackendUsage();

}  // namespace orv
