#include "content/Content.hpp"

#include "content/PlaceholderScenes.hpp"
#include "engine/Runtime.hpp"

namespace orv {

void RegisterContent(Runtime& runtime) { RegisterPlaceholderScenes(runtime.templates()); }

}  // namespace orv
