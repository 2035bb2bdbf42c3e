/*
 * Ties a directory made by mkdtemp to one object that cannot be copied, since two owners would
 * delete the same tree; an empty path means that none could be made.
 */
#pragma once
// A fresh directory under /tmp, deleted with the object.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace orv::test {

class TempDir {
public:
    TempDir() {
        char templ[] = "/tmp/orvane-test-XXXXXX";
        path_ = mkdtemp(templ) ? templ : "";
    }
    ~TempDir() {
        // Taking an error code keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace orv::test
