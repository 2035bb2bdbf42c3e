/*
 * Turns the local player's join into a ship in the session. The type and level saved in the
 * profile pick a template, the ship is spawned at a random whole-numbered point, and for one
 * template a chat object is then spawned and hung under the ship's canvas.
 */
#include "game/ship/PlayerSpawner.hpp"

#include "core/ShipVariant.hpp"
#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/store/ProfileKeys.hpp"
#include "engine/ui/Canvas.hpp"
#include "net/NetworkObject.hpp"

namespace orv {

const TemplateRef& PlayerSpawner::ChooseTemplate(float type, float level) const {
    const TemplateRef* rows[3][6] = {
        {&Serenity1, &Serenity20, &Serenity40, &Serenity60, &Serenity80, &Serenity100},
        {&Xwing1, &Xwing20, &Xwing40, &Xwing60, &Xwing80, &Xwing100},
        {&Yamato1, &Yamato20, &Yamato40, &Yamato60, &Yamato80, &Yamato100},
    };
    // Both values must match exactly: type 1 with level 40 gives Xwing40, while level 0, the
    // default PlayerJoined reads for a missing level, matches no row.
    for (int t = 0; t < 3; ++t) {
        for (int l = 0; l < 6; ++l) {
            if (type == static_cast<float>(t) && level == kShipLevels[static_cast<std::size_t>(l)])
                return *rows[t][l];
        }
    }
    return PlayerTemplate;
}

void PlayerSpawner::PlayerJoined(PlayerId player) {
    Session* session = runtime().Service<Session>();
    // Joins of other players are ignored, so a peer spawns a ship for its own player alone.
    if (!session || player != session->LocalPlayer()) return;
    Random& random = runtime().random();
    const int x = random.Range(-250, 200);
    const int y = random.Range(-250, 200);
    const int z = random.Range(-250, 200);
    const Vec3 position(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    ProfileStore& profile = runtime().profile();
    const float type = profile.GetFloat(ProfileKeys::kShipType, 0.0f);
    const float level = profile.GetFloat(ProfileKeys::kShipLevel, 0.0f);
    const TemplateRef& chosen = ChooseTemplate(type, level);
    NetworkObject* ship = session->Spawn(chosen.name, position, QuatIdentity(), player);
    // Compares addresses, which works because ChooseTemplate returns a reference to a member. Any
    // other template, PlayerTemplate included, ends here without chat.
    if (!ship || &chosen != &Serenity1) return;

    Canvas* canvas = ship->gameObject().GetComponentInChildren<Canvas>(true);
    if (!canvas) {
        runtime().log().Warning("Player's Canvas not found!");
        return;
    }
    if (chatManagerTemplate.empty()) return;  // a battle without chat
    NetworkObject* chat =
        session->Spawn(chatManagerTemplate.name, Vec3(0.0f), QuatIdentity(), player);
    // The chat needs the canvas as its parent, which is why the ship has to be spawned first.
    if (chat) chat->gameObject().transform().SetParent(&canvas->transform(), false);
}

}  // namespace orv
