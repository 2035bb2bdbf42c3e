#pragma once
// What the relay checks a shot's claims against: the shooter's own ship as the relay holds it
// (its template's type and level, its replicated laserDamage, its last known pose) and the
// name the shooter's peer joined with. Shared by the spawn rules of every weapon.
#include <optional>
#include <string_view>

#include "core/Math.hpp"
#include "core/ShipVariant.hpp"
#include "net/SpawnRules.hpp"

namespace orv {

/// The variant a ship template flies ("Xwing60" is type 1, level 60; the fallback ship is a
/// Serenity of level 1), or none for a template that is not a ship.
std::optional<ShipVariant> ShipVariantOfTemplate(std::string_view templateName);

/// Where an object of the relay's records is now, from its last pose sample carried forward
/// along its velocity (or where it was spawned, before any sample), and how fast it moves.
struct RelayPose {
    Vec3 where{0.0f};
    float speed = 0.0f;
};

/// The sender's ship, as the relay knows it.
struct ShooterShip {
    const net::SpawnMessage* record = nullptr;
    ShipVariant variant;
    float laserDamage = 0.0f;
    RelayPose pose;
};

class ShooterClaims {
public:
    /// A shot may start this far from where the relay places its ship: the launch points'
    /// offset, plus the ship's speed over this long a lag of the relay's view behind the shot.
    static constexpr float kReach = 40.0f;
    static constexpr float kLagSeconds = 1.0f;
    /// Beyond this many times that allowance no race explains the distance: it is a lie.
    static constexpr float kLieFactor = 3.0f;

    explicit ShooterClaims(net::SpawnRuleBook& book);

    /// The sender's ship, placed as it was on the tick the spawn was made (its own pose
    /// sample's, when it carries one); none, with `refusal` set, when it has none yet or its
    /// fields are unknown (a race an honest peer meets as it joins or dies).
    std::optional<ShooterShip> Ship(const net::SpawnClaim& c, net::ClaimResult& refusal) const;
    /// Where the relay places `object` on session tick `at`, from its last pose sample carried
    /// along its velocity; `motion` names the pose field of its template.
    static RelayPose PoseOf(const net::SpawnClaim& c, const net::SpawnMessage& object,
                            net::FieldRef motion, std::uint16_t at);
    /// The tick the spawn was made on: its own pose sample's, else the sender's clock as its
    /// latest datagram gave it (a peer whose frames stall runs behind the relay's).
    static std::uint16_t SpawnTick(const net::SpawnClaim& c, net::FieldRef motion);
    /// Whether `at` is within `reach` of `pose` (allowing for its motion over the lag); a
    /// refusal a little beyond, a lie far beyond.
    static net::ClaimResult Near(const RelayPose& pose, Vec3 at, float reach, const char* what);
    /// True when `shooter` is the sender's joined name, as a 32-character field keeps it.
    static bool IsSender(const net::SpawnClaim& c, std::string_view shooter);
    /// A damage value's check: finite, not negative, at most `most` (with a float's slack).
    static net::ClaimResult DamageWithin(std::optional<float> damage, float most);

    net::FieldRef pilot() const { return pilot_; }
    net::FieldRef motion() const { return motion_; }

private:
    net::FieldRef pilot_, laserDamage_, motion_;
};

}  // namespace orv
