#pragma once

namespace orv {

class Runtime;

/// Registers the chat manager (input field, history text, send button) and the chat signal.
void RegisterChatTemplates(Runtime& runtime);

}  // namespace orv
