#pragma once
// What shots need of anything they can hurt: ships and both monster kinds. Ships, monsters and
// weapons all depend on this library and on nothing of each other, so a bolt tells a ship from
// a monster by `Kind()` and reaches its shooter's log through the shooter's receiver.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

class GameObject;

enum class ReceiverKind : std::uint8_t { Ship, Monster };

class DamageReceiver {
public:
    virtual ~DamageReceiver() = default;
    /// Whether shots treat this receiver as a ship or as a monster.
    virtual ReceiverKind Kind() const = 0;
    /// Subtracts the damage; true when health is at or below 0 after the hit.
    virtual bool TakeDamage(float damageAmount, std::string_view shooterName) = 0;
    /// Adds a line to the receiver's log (monsters discard it).
    virtual void AddLog(std::string_view log) = 0;
    /// The replicated health as this peer sees it.
    virtual float Health() const = 0;
    /// The name shots write in their lines.
    virtual std::string DisplayName() const = 0;
};

/// The first ship receiver on `object`, or null.
DamageReceiver* ShipReceiver(GameObject& object);

/// The monster receivers on `object`, in component order; empty for a ship.
std::vector<DamageReceiver*> MonsterReceivers(GameObject& object);

}  // namespace orv
