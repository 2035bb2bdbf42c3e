#pragma once
namespace orv {
class Runtime;

/// Declares whom the battle's shots, effects and pickups must reach (see net::ReachBook);
/// ships, monsters, chat lines, the beam and the blast reach everyone.
void DeclareTemplateReach(Runtime& runtime);

}  // namespace orv
