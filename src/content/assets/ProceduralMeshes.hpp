#pragma once

namespace orv {

class MeshLibrary;

/// Adds the game's meshes (ships, monsters, projectiles, coins, effects; see AssetNames.hpp).
/// Ships point along +Z and are about four units long; hull parts take the renderer's colour,
/// fixed parts (glass, engines, lights) carry their own tint and glow.
void AddProceduralMeshes(MeshLibrary& library);

}  // namespace orv
