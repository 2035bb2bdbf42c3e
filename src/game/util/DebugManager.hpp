#pragma once
// Holds the scene's log text for UI bindings; it has no behaviour of its own.
#include "engine/Component.hpp"
#include "engine/Handle.hpp"

namespace orv {

class Text;

class DebugManager final : public Component {
public:
    Handle<Text> logsText;
};

}  // namespace orv
