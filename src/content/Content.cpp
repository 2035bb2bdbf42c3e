#include "content/Content.hpp"

#include "content/PlaceholderScenes.hpp"
#include "content/assets/Assets.hpp"
#include "engine/Runtime.hpp"

namespace orv {

void RegisterContent(Runtime& runtime) {
    RegisterPlaceholderScenes(runtime.templates());
    RegisterAssets(runtime);
}

}  // namespace orv
