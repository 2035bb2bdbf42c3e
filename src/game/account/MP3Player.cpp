/*
 * Starts the shared clip routine with itself as owner; failures are only logged.
 */
#include "game/account/MP3Player.hpp"

#include "game/account/BackendUrls.hpp"
#include "game/account/SpeechRoutines.hpp"

namespace orv {

void MP3Player::Start() {
    StartRoutine(DownloadAndPlayMP3(*this, BackendUrl(runtime(), kSpokenAudioPath)));
}

}  // namespace orv
