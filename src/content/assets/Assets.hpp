#pragma once

namespace orv {

class Runtime;

/// Gives the runtime its mesh and sound libraries (creating them when absent) and fills them
/// with the game's procedural meshes, sounds and music. Nothing is read from disk.
void RegisterAssets(Runtime& runtime);

}  // namespace orv
