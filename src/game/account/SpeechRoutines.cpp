/*
 * Makes a text audible with two coroutines: SaveCurrentText posts it and, on success, starts
 * DownloadAndPlayMP3 as a separate routine on the same component. The owner supplies that
 * component, the place for error messages and the audio source. It is held by reference across the
 * waits and so must outlive the routines, while the strings are copied into them.
 */
#include "game/account/SpeechRoutines.hpp"

#include "engine/Component.hpp"
#include "engine/Runtime.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/http/HttpService.hpp"
#include "game/account/BackendOwner.hpp"
#include "game/account/BackendUrls.hpp"

namespace orv {
namespace {

// Already completed, so a missing HTTP client takes the same path as a failed request: the
// awaiting routine receives this as its reply and reports "No HTTP client".
Async<HttpResult> Failed() {
    Async<HttpResult> failed;
    failed.Complete(
        HttpResult{.succeeded = false, .status = 0, .error = "No HTTP client", .body = {}});
    return failed;
}

}  // namespace

Routine SaveCurrentText(BackendOwner& owner, std::string msgUrl, std::string txt) {
    Component& component = owner.routineOwner();
    Runtime& runtime = component.runtime();
    HttpForm form;
    form.Add("msg", txt);
    HttpService* http = HttpService::Of(runtime);
    // Awaited from a local: GCC 12 mishandles a temporary chosen by ?: inside co_await.
    Async<HttpResult> pending = http ? http->Post(msgUrl, form) : Failed();
    HttpResult reply = co_await pending;
    if (reply.succeeded) {
        component.StartRoutine(DownloadAndPlayMP3(owner, BackendUrl(runtime, kSpokenAudioPath)));
    } else {
        owner.UpdateMessage("Error: " + reply.error);
    }
}

Routine DownloadAndPlayMP3(BackendOwner& owner, std::string url) {
    Runtime& runtime = owner.routineOwner().runtime();
    HttpService* http = HttpService::Of(runtime);
    Async<HttpResult> pending = http ? http->Get(url) : Failed();
    HttpResult reply = co_await pending;
    if (!reply.succeeded) {
        runtime.log().Error(reply.error);
        co_return;
    }
    AudioDecoder* decoder = runtime.audio().decoder();
    if (!decoder) {
        runtime.log().Error("No MPEG audio decoder: cannot play " + url);
        co_return;
    }
    std::string error;
    AudioClipRef clip = decoder->DecodeMp3(
        std::vector<std::uint8_t>(reply.body.begin(), reply.body.end()), "output.mp3", &error);
    if (!clip) {
        runtime.log().Error(error);
        co_return;
    }
    // Asked for only after the download, so the clip goes to the source the owner has by then.
    AudioSource* source = owner.VoiceSource();
    if (!source) {
        runtime.log().Error("No voice audio source to play " + url);
        co_return;
    }
    source->clip = std::move(clip);
    source->Play();
}

}  // namespace orv
