/*
 * Wraps SDL's storage calls so that failures come back as an empty string or nullopt.
 */
#include "platform/android/AndroidStorage.hpp"

#ifdef __ANDROID__
#include <SDL.h>
#include <SDL_system.h>

namespace orv {

std::string AndroidDataDirectory() {
    const char* path = SDL_AndroidGetInternalStoragePath();
    return path ? std::string(path) : std::string();
}

std::optional<std::string> ReadAndroidAsset(const std::string& name, std::size_t maxBytes) {
    // A relative path makes SDL read from the APK's assets through the asset manager.
    SDL_RWops* file = SDL_RWFromFile(name.c_str(), "rb");
    if (!file) return std::nullopt;
    const Sint64 size = SDL_RWsize(file);
    std::optional<std::string> text;
    // SDL_RWsize is negative when the size is unknown. Checking the bound before allocating keeps
    // the buffer within maxBytes; exactly maxBytes is accepted.
    if (size >= 0 && static_cast<std::uint64_t>(size) <= maxBytes) {
        std::string bytes(static_cast<std::size_t>(size), '\0');
        // An empty asset gives an empty string, while a short read leaves nullopt.
        if (size == 0 || SDL_RWread(file, bytes.data(), 1, bytes.size()) == bytes.size())
            text = std::move(bytes);
    }
    SDL_RWclose(file);
    return text;
}

}  // namespace orv
#endif
