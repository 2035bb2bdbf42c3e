#pragma once
// The battle summary's overlay: a canvas in front of every screen with the ended battle's
// figures and the buttons that close it.
namespace orv {

class Runtime;

/// Registers the "BattleSummary" template.
void RegisterBattleSummaryTemplate(Runtime& runtime);

}  // namespace orv
