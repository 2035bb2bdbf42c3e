#pragma once
// Texts the session's log lines share.
#include <string>
#include <typeinfo>

#include "core/PlayerId.hpp"

namespace orv::net {

/// "player 3", or "no player".
inline std::string PlayerText(PlayerId p) {
    return p.IsValid() ? "player " + std::to_string(p.value) : "no player";
}

/// The unqualified class name of a type, for log lines.
std::string TypeName(const std::type_info& type);

}  // namespace orv::net
