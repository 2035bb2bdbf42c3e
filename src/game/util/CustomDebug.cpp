/*
 * Sends each line to the console, keeps it, and rebuilds the whole UI text from the kept lines.
 */
#include "game/util/CustomDebug.hpp"

#include "engine/Runtime.hpp"
#include "engine/ui/Text.hpp"

namespace orv {

void CustomDebug::Awake() {
    if (!logs) runtime().log().Error("[CustomDebug] The logs text is not assigned.");
}

void CustomDebug::Log(std::string_view message) {
    runtime().log().Console(message);
    // Kept before the refresh, so a line logged while the text is missing still appears on a later
    // refresh.
    debugMessages.emplace_back(message);
    UpdateLogsDisplay();
}

std::string CustomDebug::GetAllMessages() const {
    std::string all;
    for (std::size_t i = 0; i < debugMessages.size(); ++i) {
        if (i > 0) all += '\n';
        all += debugMessages[i];
    }
    return all;
}

void CustomDebug::UpdateLogsDisplay() {
    Text* text = logs.Get();
    if (!text) {
        runtime().log().Error("Logs Text component is null.");
        return;
    }
    text->text = GetAllMessages();
}

}  // namespace orv
