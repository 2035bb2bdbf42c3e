#include "content/battle/TemplateReach.hpp"

#include "content/battle/TemplateNames.hpp"
#include "net/ReachBook.hpp"

namespace orv {

void DeclareTemplateReach(Runtime& runtime) {
    using net::Reach;
    net::ReachBook& book = net::ReachOf(runtime);
    // A shot's damage and its log lines are decided where it hits: on the peer of the ship or
    // monster it hits (whose copy's health is the one that counts) and on its shooter's peer,
    // which spawned it. Pilots near it see it fly.
    for (std::string_view bolt : Templates::kLaserBolt) book.Declare(bolt, Reach::Shot);
    book.Declare(Templates::kStoneMonsterBolt, Reach::Shot);
    book.Declare(Templates::kSpaceshipMonsterBolt, Reach::Shot);
    book.Declare(Templates::kMissile, Reach::Shot);
    // Explosions are looks; a coin is picked up (and rewarded) by the ship that touches it.
    book.Declare(Templates::kHitExplosion, Reach::Near);
    book.Declare(Templates::kBigExplosion, Reach::Near);
    book.Declare(Templates::kCoin, Reach::Near);
}

}  // namespace orv
