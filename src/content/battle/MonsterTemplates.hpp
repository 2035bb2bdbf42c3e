#pragma once

namespace orv {

class Runtime;
class Scene;

/// Registers the monster templates of both kinds at every level, their bolts and their
/// death burst.
void RegisterMonsterTemplates(Runtime& runtime);

/// Places the spawn areas of the battle: networked scene objects spread over the battle
/// space, each releasing monsters of one kind and level.
void BuildSpawnAreas(Scene& scene);

}  // namespace orv
