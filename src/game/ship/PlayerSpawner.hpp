#pragma once
// The battle's entry point: when the local player joins, spawns the ship the profile names at
// a random point, with the player's input authority.
#include "engine/Component.hpp"
#include "engine/TemplateRef.hpp"
#include "net/Session.hpp"

namespace orv {

class PlayerSpawner final : public Component, public PlayerJoinedHandler {
public:
    TemplateRef PlayerTemplate;
    TemplateRef Serenity1, Serenity20, Serenity40, Serenity60, Serenity80, Serenity100;
    TemplateRef Xwing1, Xwing20, Xwing40, Xwing60, Xwing80, Xwing100;
    TemplateRef Yamato1, Yamato20, Yamato40, Yamato60, Yamato80, Yamato100;
    TemplateRef chatManagerTemplate;

    void PlayerJoined(PlayerId player) override;

    /// The template the profile's ship choice names (PlayerTemplate when none matches).
    const TemplateRef& ChooseTemplate(float type, float level) const;
};

}  // namespace orv
