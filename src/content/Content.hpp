#pragma once

namespace orv {

class Runtime;

/// Registers every template and the scenes 0-3 with the runtime.
void RegisterContent(Runtime& runtime);

}  // namespace orv
