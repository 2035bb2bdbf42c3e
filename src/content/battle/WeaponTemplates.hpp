#pragma once

namespace orv {

class Runtime;

/// Registers the homing missiles, the beam, the nuclear blast and the radar marker.
void RegisterWeaponTemplates(Runtime& runtime);

}  // namespace orv
