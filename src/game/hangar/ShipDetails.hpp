#pragma once
// What the hangar shows of each of the eighteen ship variants: the names of its selection
// preview and lobby display objects, and its details text.
#include <string>

namespace orv {

/// The selection preview's object name ("Serenity20"); the lobby display adds a leading "S".
std::string PreviewName(int type, int level);
std::string LobbyDisplayName(int type, int level);
/// "Spaceship Name: ...\r\nLength : ... KM\r\nWeight : ... Tone"; empty for an unknown variant.
std::string SpaceshipDetailsText(int type, int level);
/// Price of a ship variant: its level times 100 coins.
float ShipPrice(int level);

}  // namespace orv
