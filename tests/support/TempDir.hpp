#pragma once
// A fresh, private directory under the system's temp directory, removed with its contents
// when the object goes. Tests that run at the same time never share one.
#include <filesystem>
#include <string>
#include <string_view>

namespace orv::test {

class TempDir {
public:
    /// `label` names the directory ("orvane-<label>-XXXXXX") so a leftover one is recognised.
    explicit TempDir(std::string_view label = "test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    /// The directory; empty (with a test failure) when it could not be made.
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

}  // namespace orv::test
