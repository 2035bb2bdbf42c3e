#pragma once

namespace orv {

class TemplateRegistry;

/// Scenes 0-3 as plain screens that say what they will become.
void RegisterPlaceholderScenes(TemplateRegistry& templates);

}  // namespace orv
