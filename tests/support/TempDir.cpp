/*
 * Makes a uniquely named directory on construction and deletes the whole tree on destruction.
 */
#include "TempDir.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <system_error>
#include <vector>

namespace orv::test {

TempDir::TempDir(std::string_view label) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    const std::string pattern = (base / ("orvane-" + std::string(label) + "-XXXXXX")).string();
    // mkdtemp writes the chosen name over the Xs, so it needs a mutable, null-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary directory like " << pattern;
        return;
    }
    path_ = name.data();
}

TempDir::~TempDir() {
    // Taking the error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace orv::test
