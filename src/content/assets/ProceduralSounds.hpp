#pragma once
#include <string_view>

#include "engine/audio/AudioClip.hpp"

namespace orv {

class AudioClipLibrary;

/// Adds the game's sounds, music loops and voice cue (see AssetNames.hpp), synthesised as
/// 16-bit PCM the first time each is asked for.
void AddProceduralSounds(AudioClipLibrary& library);

/// Synthesises one of the named sounds; null for an unknown name.
AudioClipRef SynthesiseSound(std::string_view name);

}  // namespace orv
