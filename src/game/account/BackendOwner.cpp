/*
 * Supplies the default Speak and LoadScene, both working through the component from
 * routineOwner(), whose runtime gives the speech address and loads the scene.
 */
#include "game/account/BackendOwner.hpp"

#include "engine/Component.hpp"
#include "engine/Runtime.hpp"
#include "game/account/BackendUrls.hpp"
#include "game/account/SpeechRoutines.hpp"

namespace orv {

void BackendOwner::Speak(const std::string& text) {
    Component& owner = routineOwner();
    owner.StartRoutine(
        SaveCurrentText(*this, BackendUrl(owner.runtime(), kTextToSpeechPath), text));
}

void BackendOwner::LoadScene(int buildIndex) {
    routineOwner().runtime().LoadScene(buildIndex);
}

}  // namespace orv
