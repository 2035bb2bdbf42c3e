#pragma once
// The backend's endpoints: the setting "BackendBaseUrl" (scheme and host) plus a fixed path.
#include <string>
#include <string_view>

namespace orv {

class Runtime;

inline constexpr std::string_view kBackendBaseUrlSetting = "BackendBaseUrl";
inline constexpr std::string_view kLoginPath = "/Orvane/checkpass.php";
inline constexpr std::string_view kRegistrationPath = "/Orvane/CreateNewUser.php";
inline constexpr std::string_view kVersionCheckPath = "/Orvane/checkver.php";
inline constexpr std::string_view kSavePath = "/Orvane/SaveData.php";
inline constexpr std::string_view kTextToSpeechPath = "/tts/tts.php";
inline constexpr std::string_view kSpokenAudioPath = "/tts/output.mp3";

/// BackendBaseUrl followed by `path` (a trailing '/' of the base is not doubled).
[[nodiscard]] std::string BackendUrl(Runtime& runtime, std::string_view path);

}  // namespace orv
