#pragma once
// Spoken messages: the text goes to the backend's text-to-speech endpoint, and once that
// succeeds the spoken clip is fetched and played on the owner's voice source.
#include <string>

#include "engine/Routine.hpp"

namespace orv {

class BackendOwner;

/// Posts "msg" = `txt` to `msgUrl`; on success starts DownloadAndPlayMP3 of the spoken
/// audio, otherwise shows "Error: " and the error.
Routine SaveCurrentText(BackendOwner& owner, std::string msgUrl, std::string txt);

/// Fetches `url` as MPEG audio and plays it on the owner's voice source; a failure goes to
/// the error log only.
Routine DownloadAndPlayMP3(BackendOwner& owner, std::string url);

}  // namespace orv
