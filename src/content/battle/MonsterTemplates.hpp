#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orv {

class Runtime;
class Scene;

/// What the relay's rules know of a monster template: what its bolts and coins may claim.
struct MonsterFacts {
    float level = 0;
    float startHealth = 0;    ///< its health once started, the most it ever has
    int coinsOnDeath = 0;     ///< coins one death drops
    float muzzleReach = 0;    ///< how far from its centre its bolts and coins start
    float boltDamage = 0;     ///< its bolts' base damage
    std::string boltShooter;  ///< the shooter name its bolts carry
};

/// The facts of a monster template, or none for a template that is not a monster.
std::optional<MonsterFacts> MonsterFactsOf(std::string_view templateName);

/// Registers the monster templates of both kinds at every level, their bolts and their
/// death burst.
void RegisterMonsterTemplates(Runtime& runtime);

/// Places the spawn areas of the battle: networked scene objects spread over the battle
/// space, each releasing monsters of one kind and level.
void BuildSpawnAreas(Scene& scene);

}  // namespace orv
