#pragma once
// Limits how many chat lines one player's peer may put into the logs of this peer: a small
// burst, then one line every few seconds. Lines over the limit are not shown here, so one
// peer sending a flood cannot push everyone's hit and kill lines out of their logs.
#include <map>

#include "core/PlayerId.hpp"

namespace orv {

class Runtime;

class ChatFloodGuard {
public:
    static constexpr double kBurstLines = 3.0;
    static constexpr double kSecondsPerLine = 2.0;

    /// The guard of this runtime (made on first use).
    static ChatFloodGuard& Of(Runtime& runtime);

    /// True when a line from `sender` at game time `now` may be shown, and counts it.
    bool Accept(PlayerId sender, double now);

private:
    struct Bucket {
        double lines = kBurstLines;
        double at = 0.0;
    };
    std::map<PlayerId, Bucket> buckets_;
};

}  // namespace orv
