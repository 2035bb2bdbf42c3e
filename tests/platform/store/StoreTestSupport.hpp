#pragma once
// File inspection for the store tests, and the shared temporary directory.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.hpp"

namespace orv::test {

inline std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

/// Permission bits of `path`, or -1 when it does not exist.
inline int FileMode(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

/// Every regular file under `dir` whose bytes contain `needle`.
inline std::vector<std::string> FilesContaining(const std::filesystem::path& dir,
                                                std::string_view needle) {
    std::vector<std::string> hits;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        if (entry.is_regular_file() && ReadBytes(entry.path()).find(needle) != std::string::npos) {
            hits.push_back(entry.path().filename().string());
        }
    }
    return hits;
}

}  // namespace orv::test
