#pragma once
// Binds an overlay canvas to the main camera once at start (camera-space rendering).
#include "engine/Component.hpp"
#include "engine/Handle.hpp"

namespace orv {

class Canvas;

class SetCanvasCamera final : public Component {
public:
    Handle<Canvas> radarCanvas;

    void Start() override;
};

}  // namespace orv
