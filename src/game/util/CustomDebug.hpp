#pragma once
// Keeps every line it is given and shows them all in a UI text, so the console log can be read
// on a device without one.
#include <string>
#include <string_view>
#include <vector>

#include "engine/Component.hpp"
#include "engine/Handle.hpp"

namespace orv {

class Text;

class CustomDebug final : public Component {
public:
    std::vector<std::string> debugMessages;
    Handle<Text> logs;

    void Awake() override;
    /// Writes `message` to the console log, keeps it and refreshes the text.
    void Log(std::string_view message);
    /// Every kept line, joined with line feeds ("" when there are none).
    std::string GetAllMessages() const;
    void UpdateLogsDisplay();
};

}  // namespace orv
