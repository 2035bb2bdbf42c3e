#pragma once
#include "core/ShipVariant.hpp"

namespace orv {

class GameObject;
class Runtime;
class Scene;

/// Builds a player ship of `variant`: body, colliders, camera, HUD, sounds, effects, name tag.
GameObject& BuildShip(Scene& scene, ShipVariant variant, const char* templateName);

/// Registers the nineteen ship templates (eighteen variants and the fallback).
void RegisterShipTemplates(Runtime& runtime);

}  // namespace orv
