/*
 * Ensures that the runtime has a mesh library and a sound library, then fills both with the
 * procedural assets.
 */
#include "content/assets/Assets.hpp"

#include "content/assets/ProceduralMeshes.hpp"
#include "content/assets/ProceduralSounds.hpp"
#include "engine/Runtime.hpp"
#include "engine/audio/AudioClipLibrary.hpp"
#include "engine/render/MeshLibrary.hpp"

namespace orv {

void RegisterAssets(Runtime& runtime) {
    MeshLibrary* meshes = runtime.Service<MeshLibrary>();
    // A library that is already set is kept and added to; only a missing one is created.
    if (!meshes) meshes = &runtime.SetService(std::make_unique<MeshLibrary>());
    AddProceduralMeshes(*meshes);
    AudioClipLibrary* sounds = runtime.Service<AudioClipLibrary>();
    if (!sounds) sounds = &runtime.SetService(std::make_unique<AudioClipLibrary>());
    AddProceduralSounds(*sounds);
}

}  // namespace orv
