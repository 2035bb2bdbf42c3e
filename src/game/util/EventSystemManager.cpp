/*
 * Runs once at start and picks which UI event system stays on. It first switches off the holder of
 * each one found, then reads the pilot's name from the parent ship, looks for an active object of
 * that name, and switches on the event system beneath it. The order matters: a return after the
 * first loop leaves the ones found switched off.
 */
#include "game/util/EventSystemManager.hpp"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

#include "engine/GameObject.hpp"
#include "engine/Runtime.hpp"
#include "engine/Scene.hpp"
#include "engine/ui/Canvas.hpp"
#include "game/ship/SpaceshipController.hpp"

namespace orv {

namespace {

std::string_view Trim(std::string_view s) {
    // The cast is needed because std::isspace is undefined for a negative char, which a non-ASCII
    // byte can be.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

void EventSystemManager::Start() {
    Log& log = runtime().log();
    // Only the pilot's peer has this ship's HUD to serve. A copy of another pilot's ship finds
    // no object under that pilot's name here, so running it would leave this peer with no
    // dispatcher at all every time someone joins.
    if (Object() && !HasInputAuthority()) return;
    log.Console("[EventSystemManager] Started: keeping one event system active.");

    const std::vector<EventSystem*> systems = scene().FindObjectsOfType<EventSystem>();
    log.Console("Total EventSystems found in the scene: " + std::to_string(systems.size()));
    for (EventSystem* es : systems) {
        GameObject& holder = es->gameObject();
        holder.SetActive(false);
        log.Console("Deactivated EventSystem on " + holder.name());
    }

    SpaceshipController* ship = gameObject().GetComponentInParent<SpaceshipController>();
    if (!ship) {
        log.Error("SpaceshipController not found on parent object.");
        return;
    }
    // Copied into a string within this expression, so the name does not depend on how long the
    // view stays valid.
    const std::string name(Trim(ship->NetworkPlayerName.get().view()));
    log.Console("Player's network name: " + name);

    GameObject* match = nullptr;
    // The first match wins. Only the pilot's name is trimmed, so " Ann " matches an object called
    // "ann" but not one called "ann ".
    for (GameObject* o : scene().objects()) {
        if (o->IsDestroying() || !o->activeInHierarchy()) continue;
        if (EqualsIgnoreCase(o->name(), name)) {
            match = o;
            break;
        }
    }
    if (!match) return;
    // The holder may have just been switched off above, so the search has to include inactive
    // objects.
    if (EventSystem* es = match->GetComponentInChildren<EventSystem>(true)) {
        es->gameObject().SetActive(true);
        log.Console("Activated EventSystem on " + match->name());
    } else {
        log.Warning("No EventSystem found on " + match->name() + " or its children.");
    }
}

}  // namespace orv
