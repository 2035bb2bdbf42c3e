#pragma once
// Whom a template's objects must reach, declared by the game beside its templates and read by
// the relay when it fans out spawns, despawns and calls. Objects that decide the battle for
// everyone (ships, monsters, chat lines) go to every peer; a shot matters to the peers whose
// objects it can hit and to pilots near it; an effect or a pickup only to pilots near it. What
// a peer never gets costs its link nothing, so per-peer traffic stays flat as battles grow.
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "engine/Runtime.hpp"

namespace orv::net {

enum class Reach {
    Everyone,  ///< every peer, always (the default)
    Near,      ///< peers whose ship is near it, and its own authorities' peers
    Shot,      ///< as Near, and the peers whose ships or objects lie on or near its path
};

class ReachBook {
public:
    void Declare(std::string_view templateName, Reach reach) {
        byTemplate_[std::string(templateName)] = reach;
    }
    /// A template nobody declared reaches everyone: withholding is what must be asked for.
    Reach Of(std::string_view templateName) const {
        auto it = byTemplate_.find(templateName);
        return it == byTemplate_.end() ? Reach::Everyone : it->second;
    }

private:
    std::map<std::string, Reach, std::less<>> byTemplate_;
};

/// The runtime's book, made on first use; content declares into it beside its templates.
inline ReachBook& ReachOf(Runtime& runtime) {
    if (ReachBook* book = runtime.Service<ReachBook>()) return *book;
    return runtime.SetService(std::make_unique<ReachBook>());
}
/// A copy of the runtime's book for a relay (empty: everything reaches everyone).
inline std::shared_ptr<const ReachBook> HostReach(Runtime& runtime) {
    return std::make_shared<const ReachBook>(ReachOf(runtime));
}

}  // namespace orv::net
