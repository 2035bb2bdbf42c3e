/*
 * Keeps the master slider, the global listener volume and the stored "volumSlider" value equal,
 * with the slider's value as the one applied and saved.
 */
#include "game/audio/SoundManager.hpp"

#include "engine/Runtime.hpp"
#include "engine/ui/Controls.hpp"

namespace orv {

void SoundManager::Start() {
    // Testing for the key, not for zero, preserves a stored volume of 0.
    if (!runtime().profile().HasKey("volumSlider"))
        runtime().profile().SetFloat("volumSlider", 1.0f);
    Load();
}

void SoundManager::Load() {
    if (!volumSlider) return;
    volumSlider->SetValue(runtime().profile().GetFloat("volumSlider", 0.0f));
    runtime().audio().SetListenerVolume(volumSlider->value());
}

void SoundManager::Save() {
    if (volumSlider) runtime().profile().SetFloat("volumSlider", volumSlider->value());
}

void SoundManager::ChangeVolume() {
    if (!volumSlider) return;
    runtime().audio().SetListenerVolume(volumSlider->value());
    Save();
}

}  // namespace orv
