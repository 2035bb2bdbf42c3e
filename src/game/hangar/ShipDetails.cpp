/*
 * Maps a ship type and level to object names, a details text and a price. Both names are built on
 * the ship's template name, so scene objects must be named after the templates to be found by
 * them.
 */
#include "game/hangar/ShipDetails.hpp"

#include "core/ShipVariant.hpp"
#include "game/ship/ShipCatalog.hpp"

namespace orv {

namespace {
struct Dimensions {
    int length, weight;
};
// Length in KM and weight in tonnes, per type and level.
constexpr Dimensions kDimensions[kShipTypeCount][kShipLevels.size()] = {
    {{1000, 500}, {1500, 800}, {1900, 1000}, {2000, 1800}, {4000, 4000}, {8000, 6500}},
    {{1200, 600}, {1200, 900}, {1600, 1100}, {1800, 1300}, {2000, 1500}, {3000, 2500}},
    {{2000, 1000}, {3000, 1500}, {4000, 2500}, {5000, 3000}, {6000, 3500}, {7000, 4500}},
};
}  // namespace

std::string PreviewName(int type, int level) {
    return ShipTemplateName({static_cast<float>(type), static_cast<float>(level)});
}

std::string LobbyDisplayName(int type, int level) {
    return "S" + PreviewName(type, level);
}

std::string SpaceshipDetailsText(int type, int level) {
    const int k = ShipLevelIndex(static_cast<float>(level));
    // Guards the table read below, which has no bounds check of its own.
    if (type < 0 || type >= kShipTypeCount || k < 0) return {};
    // Type 2 at level index 5 reads {7000, 4500}.
    const Dimensions d = kDimensions[type][k];
    return "Spaceship Name: " + std::string(ShipTypeName(static_cast<float>(type))) +
           "\r\nLength : " + std::to_string(d.length) +
           " KM\r\nWeight : " + std::to_string(d.weight) + " Tone";
}

float ShipPrice(int level) {
    // Level 40 costs 4000; the level is not checked against the known ones.
    return static_cast<float>(level * 100);
}

}  // namespace orv
