#pragma once

namespace orv {

class Runtime;

/// Registers the laser bolts, explosions and coin.
void RegisterBattleTemplates(Runtime& runtime);

}  // namespace orv
