#include "content/Content.hpp"

#include "content/PlaceholderScenes.hpp"
#include "content/assets/Assets.hpp"
#include "content/battle/BattleScene.hpp"
#include "content/battle/BattleTemplates.hpp"
#include "content/battle/MonsterTemplates.hpp"
#include "content/battle/ShipTemplates.hpp"
#include "content/battle/WeaponTemplates.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"

namespace orv {

void RegisterContent(Runtime& runtime) {
    RegisterPlaceholderScenes(runtime.templates());
    RegisterAssets(runtime);
    runtime.templates().RegisterScene(2, "Battle", [](Scene& s) { BuildBattleScene(s); });
    RegisterShipTemplates(runtime);
    RegisterBattleTemplates(runtime);
    RegisterWeaponTemplates(runtime);
    RegisterMonsterTemplates(runtime);
}

}  // namespace orv
