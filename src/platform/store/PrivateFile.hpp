#pragma once
// Small file helpers for the stores: files only the user may read, replaced atomically, and
// damaged files moved out of the way instead of deleted.
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>

namespace orv {

enum class ReadStatus { Ok, Missing, TooLarge, Failed };

/// Reads the whole of `path` into `out` when it holds at most `maxBytes`.
[[nodiscard]] ReadStatus ReadSmallFile(const std::filesystem::path& path, std::size_t maxBytes,
                                       std::string& out, std::string& error);

/// Replaces `path` with `bytes` so that a crash leaves either the old or the new content: a
/// 0600 temporary file beside it, fsync, rename, fsync of the directory.
[[nodiscard]] bool WritePrivateFileAtomically(const std::filesystem::path& path,
                                              std::string_view bytes, std::string& error);

/// Creates `path` empty with mode 0600 when it does not exist yet. Never follows a symlink.
[[nodiscard]] bool CreatePrivateFile(const std::filesystem::path& path, std::string& error);

/// Renames `path` to "<path>.damaged-<n>" with the first unused n, and each existing
/// "<path><suffix>" companion to "<new name><suffix>". Returns the new name, or empty.
std::filesystem::path SetAsideFile(const std::filesystem::path& path,
                                   std::initializer_list<std::string_view> companionSuffixes,
                                   std::string& error);

}  // namespace orv
