/*
 * Turns what the relay knows of a sender into verdicts on the shots it claims. The constructor
 * looks up the field references once, and the later reads use them. Ship gathers the sender's ship
 * record, variant, damage and pose, the pose being carried to the tick that SpawnTick reads from
 * the spawn. Near, IsSender and DamageWithin then each judge one claim, where Refused marks a
 * plausible race and Hostile a value no race explains.
 */
#include "content/battle/ShooterClaims.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "content/battle/TemplateNames.hpp"
#include "core/FixedString.hpp"
#include "game/ship/ShipCatalog.hpp"
#include "game/ship/SpaceshipController.hpp"
#include "net/NetworkTransform.hpp"

namespace orv {

std::optional<ShipVariant> ShipVariantOfTemplate(std::string_view templateName) {
    if (templateName == Templates::kPlayerShip) return ShipVariant{0.0f, 1.0f};
    for (int type = 0; type < kShipTypeCount; ++type)
        for (float level : kShipLevels) {
            const ShipVariant v{static_cast<float>(type), level};
            // Names are built and compared rather than parsed, so this lookup follows whatever
            // ShipTemplateName produces.
            if (ShipTemplateName(v) == templateName) return v;
        }
    return std::nullopt;
}

ShooterClaims::ShooterClaims(net::SpawnRuleBook& book)
    : pilot_(book.Field(&SpaceshipController::NetworkPlayerName)),
      laserDamage_(book.Field(&SpaceshipController::laserDamage)),
      motion_(book.Field(NetworkTransform::MotionProperty())) {}

std::optional<ShooterShip> ShooterClaims::Ship(const net::SpawnClaim& c,
                                               net::ClaimResult& refusal) const {
    const net::SpawnMessage* ship = c.OwnObject(Templates::kShipKind);
    if (!ship) {
        refusal = net::ClaimResult::Refused("its shooter has no ship");
        return std::nullopt;
    }
    const std::optional<ShipVariant> variant = ShipVariantOfTemplate(ship->templateName);
    const std::optional<float> damage = c.Float(*ship, laserDamage_);
    if (!variant || !damage) {
        refusal = net::ClaimResult::Refused("its ship's fields are unknown");
        return std::nullopt;
    }
    ShooterShip out;
    out.record = ship;
    out.variant = *variant;
    out.laserDamage = *damage;
    out.pose = PoseOf(c, *ship, motion_, SpawnTick(c, motion_));
    return out;
}

RelayPose ShooterClaims::PoseOf(const net::SpawnClaim& c, const net::SpawnMessage& object,
                                net::FieldRef motion, std::uint16_t at) {
    RelayPose pose{object.position, 0.0f};
    // The spawn being judged carries its own sample, but another object without an update yet
    // stays at its spawn position with speed 0.
    if (&object != &c.spawn && !c.Updated(object, motion)) return pose;
    if (std::optional<NetMotion> m = c.Read<NetMotion>(object, motion)) {
        // Forward or back from the sample to `at`, a minute at most.
        const int ticks = std::clamp<int>(static_cast<std::int16_t>(at - m->tick), -3000, 3000);
        // The signed 16-bit difference survives the tick counter's wrap: from sample 65530 to tick
        // 5 is 11 ticks, or 0.22 s at 50 ticks a second.
        pose.where = m->position + m->velocity * (static_cast<float>(ticks) / 50.0f);
        pose.speed = Magnitude(m->velocity);
    }
    return pose;
}

std::uint16_t ShooterClaims::SpawnTick(const net::SpawnClaim& c, net::FieldRef motion) {
    if (std::optional<NetMotion> m = c.Read<NetMotion>(c.spawn, motion)) return m->tick;
    return static_cast<std::uint16_t>(c.SenderTick());
}

net::ClaimResult ShooterClaims::Near(const RelayPose& pose, Vec3 at, float reach,
                                     const char* what) {
    const float allowed = reach + pose.speed * kLagSeconds;
    const float d = Distance(pose.where, at);
    if (d <= allowed) return {};
    // At reach 40 and speed 100 the allowance is 140, so up to 420 is refused and beyond is
    // hostile. A NaN distance fails both comparisons and ends as hostile.
    if (d <= allowed * kLieFactor)
        return net::ClaimResult::Refused(std::string("it starts far from ") + what);
    return net::ClaimResult::Hostile(std::string("it starts nowhere near ") + what);
}

bool ShooterClaims::IsSender(const net::SpawnClaim& c, std::string_view shooter) {
    // The joined name is cut as the field cuts it, so a long name still matches. An empty one
    // matches nobody.
    const FixedString32 joined(c.SenderName());
    return !joined.str().empty() && shooter == joined.str();
}

net::ClaimResult ShooterClaims::DamageWithin(std::optional<float> damage, float most) {
    if (!damage) return net::ClaimResult::Hostile("its damage is unreadable");
    // NaN would slip through the comparisons, hence the isfinite test.
    if (!std::isfinite(*damage) || *damage < 0.0f)
        return net::ClaimResult::Hostile("its damage is negative or not a number");
    // For a limit of 100 the slack is 0.0011.
    if (*damage > most + 1e-5f * std::abs(most) + 1e-4f)
        return net::ClaimResult::Hostile("its damage exceeds what its ship gives it");
    return {};
}

}  // namespace orv
