#pragma once
// Where the game keeps its files on Android, and the settings packed in the APK. Compiled only
// for Android.
#ifdef __ANDROID__
#include <optional>
#include <string>

namespace orv {

/// The app's private internal storage (the data directory), or empty when SDL cannot tell.
std::string AndroidDataDirectory();

/// The text of an asset packed in the APK ("orvane.conf"), or nullopt when there is none.
/// Assets larger than `maxBytes` are refused (nullopt).
std::optional<std::string> ReadAndroidAsset(const std::string& name, std::size_t maxBytes = 65536);

}  // namespace orv
#endif
