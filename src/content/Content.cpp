/*
 * Fills a runtime with what the game can load or spawn. Assets come first, then the builders of
 * the four scenes, then the templates that the battle draws on. A scene is handed over as a
 * function that builds into the Scene it is given.
 */
#include "content/Content.hpp"

#include "content/assets/Assets.hpp"
#include "content/battle/BattleScene.hpp"
#include "content/battle/BattleTemplates.hpp"
#include "content/battle/ChatTemplates.hpp"
#include "content/battle/MonsterTemplates.hpp"
#include "content/battle/ShipTemplates.hpp"
#include "content/battle/TemplateReach.hpp"
#include "content/battle/WeaponTemplates.hpp"
#include "content/credits/CreditsScene.hpp"
#include "content/hangar/HangarScene.hpp"
#include "content/login/LoginScene.hpp"
#include "content/ui/BattleSummaryBuilder.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"

namespace orv {

void RegisterContent(Runtime& runtime) {
    RegisterAssets(runtime);
    // The number is the build index that LoadSceneOnEscape and the like name, so renumbering a
    // scene means changing the code that loads it by number.
    runtime.templates().RegisterScene(0, "Login", [](Scene& s) { BuildLoginScene(s); });
    runtime.templates().RegisterScene(1, "Hangar", [](Scene& s) { BuildHangarScene(s); });
    runtime.templates().RegisterScene(2, "Battle", [](Scene& s) { BuildBattleScene(s); });
    runtime.templates().RegisterScene(3, "Credits", [](Scene& s) { BuildCreditsScene(s); });
    RegisterShipTemplates(runtime);
    RegisterBattleTemplates(runtime);
    RegisterChatTemplates(runtime);
    RegisterWeaponTemplates(runtime);
    RegisterMonsterTemplates(runtime);
    RegisterBattleSummaryTemplate(runtime);
    DeclareTemplateReach(runtime);
}

}  // namespace orv
