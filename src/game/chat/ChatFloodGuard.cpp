/*
 * Keeps one refilling allowance per sender in a runtime-wide service.
 */
#include "game/chat/ChatFloodGuard.hpp"

#include <algorithm>
#include <memory>

#include "engine/Runtime.hpp"

namespace orv {

ChatFloodGuard& ChatFloodGuard::Of(Runtime& runtime) {
    if (ChatFloodGuard* guard = runtime.Service<ChatFloodGuard>()) return *guard;
    return runtime.SetService(std::make_unique<ChatFloodGuard>());
}

bool ChatFloodGuard::Accept(PlayerId sender, double now) {
    auto [it, fresh] = buckets_.try_emplace(sender);
    Bucket& b = it->second;
    if (fresh) b.at = now;
    // After three lines at time 10, a fourth at 11 finds 0.5 and is refused; at 12 it finds 1.0
    // and passes.
    b.lines = std::min(kBurstLines, b.lines + std::max(0.0, now - b.at) / kSecondsPerLine);
    b.at = now;
    if (b.lines < 1.0) return false;
    b.lines -= 1.0;
    return true;
}

}  // namespace orv
