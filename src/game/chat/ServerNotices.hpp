#pragma once
// Lines the server sends for the pilot (its message of the day on arrival, its operator's
// word later) go into the log of the pilot's own ship, in the order they came, once each. A
// line that came before the ship was spawned waits for it.
#include <cstdint>

#include "engine/Component.hpp"

namespace orv {

class ServerNotices final : public Component {
public:
    void Update(float dt) override;

private:
    std::uint64_t shown_ = 0;        // lines of the session's count already in the log
    const void* session_ = nullptr;  // the session they were counted in
};

}  // namespace orv
