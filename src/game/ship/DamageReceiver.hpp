#pragma once
// What shots need of anything they can hurt: ships and both monster kinds.
#include <string>
#include <string_view>

namespace orv {

class DamageReceiver {
public:
    virtual ~DamageReceiver() = default;
    /// Subtracts the damage; true when health is at or below 0 after the hit.
    virtual bool TakeDamage(float damageAmount, std::string_view shooterName) = 0;
    /// Adds a line to the receiver's log (monsters discard it).
    virtual void AddLog(std::string_view log) = 0;
    /// The replicated health as this peer sees it.
    virtual float Health() const = 0;
    /// The name shots write in their lines.
    virtual std::string DisplayName() const = 0;
};

}  // namespace orv
