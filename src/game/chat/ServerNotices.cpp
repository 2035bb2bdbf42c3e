/*
 * Compares the session's running notice count with the count already logged and writes the
 * difference, taken from the end of the session's list, to the log of the locally controlled ship.
 */
#include "game/chat/ServerNotices.hpp"

#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Text.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/Session.hpp"

namespace orv {

void ServerNotices::Update(float) {
    Session* session = runtime().Service<Session>();
    if (!session) return;
    if (session != session_) {
        session_ = session;
        shown_ = 0;
    }
    if (session->noticeCount() == shown_) return;
    SpaceshipController* own = nullptr;
    for (SpaceshipController* s : runtime().scene().FindObjectsOfType<SpaceshipController>()) {
        if (s->HasInputAuthority() && s->logs) own = s;
    }
    // `shown_` has not moved yet, so the lines stay pending.
    if (!own) return;
    const auto& lines = session->notices();
    // Those that were dropped for newer ones while waiting are skipped.
    const std::uint64_t waiting =
        std::min<std::uint64_t>(session->noticeCount() - shown_, lines.size());
    // With 5 counted, 2 shown and 2 kept, `waiting` is min(3, 2) = 2.
    for (std::size_t i = lines.size() - waiting; i < lines.size(); ++i)
        own->AddLog("\r\n <color=#FFD27F>[Server] " + lines[i] + "</color>");
    shown_ = session->noticeCount();
}

}  // namespace orv
