/*
 * Opens the profile and credential stores in temporary directories and checks where they land,
 * what they keep and what they fall back to. Environment lookups are replaced by OnlyDataDir,
 * while ScopedEnv changes the real process environment for the code that probes the session bus.
 * The fixture's captured log shows which credential store was chosen, and is searched to prove
 * that the secret was not logged. Several tests depend on when a PlatformStores is destroyed,
 * since its lock is what reserves a profile directory.
 */
#include "platform/store/PlatformStores.hpp"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>

#include <gtest/gtest.h>

#include "StoreTestSupport.hpp"
#include "core/Log.hpp"

namespace orv {
namespace {

using namespace std::chrono_literals;

// Distinctive enough to be searched for in the files on disk and in the log.
constexpr std::string_view kSecret = "s3cret-for-the-keyring";

// Every other name reads as unset, so the developer's own environment cannot affect a test. The
// lookup owns its copy of the path and may outlive the argument.
EnvLookup OnlyDataDir(std::string dir) {
    return [dir = std::move(dir)](std::string_view name) -> std::optional<std::string> {
        if (name == "ORVANE_DATA_DIR") return dir;
        return std::nullopt;
    };
}

/// Sets or unsets a process environment variable for one test.
class ScopedEnv {
public:
    // The old value is copied before the change, because setenv may invalidate the pointer getenv
    // returned. The name is kept as a bare pointer, so pass a literal.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // A variable that was unset before is removed again, not left empty. This also runs when a
    // failed ASSERT leaves the test early.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the variable a second time, possibly after a later change.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class PlatformStoresTest : public ::testing::Test {
protected:
    // Members are initialised before this body runs, so capture already exists although it is
    // declared after log.
    PlatformStoresTest() { log.AddSink(capture); }
    test::TempDir tmp;
    Log log;
    std::shared_ptr<CaptureLogSink> capture = std::make_shared<CaptureLogSink>();
};

TEST_F(PlatformStoresTest, OpensBothStoresInAPrivateDirectoryAndKeepsTheSecretOutOfTheProfile) {
    const auto dataDir = tmp / "data" / "orvane";
    {
        // With no directory passed in, the one from the environment is used. The scope closes both
        // stores before the files are examined and opened again.
        PlatformStores stores =
            OpenPlatformStores("", OnlyDataDir(dataDir.string()), log, {.useSecretService = false});
        EXPECT_EQ(stores.dataDir, dataDir);
        ASSERT_TRUE(stores.credentials->Store("Password", kSecret));
        stores.profile->SetString("Username", "ann@example.org");
        stores.profile->SetInt("SaveCredentials", 1);
        ASSERT_TRUE(stores.profile->Flush());
    }
    EXPECT_EQ(test::FileMode(dataDir), 0700);
    EXPECT_EQ(test::FileMode(dataDir / "profile.db"), 0600);
    EXPECT_EQ(test::FileMode(dataDir / "credentials.bin"), 0600);
    EXPECT_TRUE(capture->Contains("encrypted file")) << capture->Text();
    EXPECT_TRUE(test::FilesContaining(dataDir, kSecret).empty());
    EXPECT_FALSE(capture->Contains(kSecret));

    // A directory passed in wins over the environment, which here names one that does not exist.
    PlatformStores again = OpenPlatformStores(dataDir.string(), OnlyDataDir("/nonexistent"), log,
                                              {.useSecretService = false});
    EXPECT_EQ(again.credentials->Read("Password"), kSecret);
    EXPECT_EQ(again.profile->GetInt("SaveCredentials"), 1);
}

TEST_F(PlatformStoresTest, ASecondGameOnOneDataDirectoryGetsAProfileOfItsOwn) {
    const auto dataDir = tmp / "shared";
    auto open = [&] {
        return OpenPlatformStores(dataDir.string(), OnlyDataDir(""), log,
                                  {.useSecretService = false});
    };
    // first must stay alive: its lock is what sends the next two openings to instance-2 and
    // instance-3.
    PlatformStores first = open();
    ASSERT_NE(first.lock, nullptr);
    EXPECT_EQ(first.profileDir, dataDir);
    first.profile->SetString("PlayerName", "Ann");
    ASSERT_TRUE(first.profile->Flush());
    {
        PlatformStores second = open();
        ASSERT_NE(second.lock, nullptr);
        EXPECT_EQ(second.dataDir, dataDir);  // the settings and the local backend are shared
        EXPECT_EQ(second.profileDir, dataDir / "instance-2");
        EXPECT_TRUE(capture->Contains("another Orvane is using the profile in " + dataDir.string() +
                                      "; this game uses its own profile in " +
                                      (dataDir / "instance-2").string()))
            << capture->Text();
        EXPECT_EQ(second.profile->GetString("PlayerName"), "");  // not Ann's ship
        second.profile->SetString("PlayerName", "Bo");
        ASSERT_TRUE(second.profile->Flush());
        // Opened while second is still held; otherwise instance-2 would be free to take.
        PlatformStores third = open();
        EXPECT_EQ(third.profileDir, dataDir / "instance-3");
    }
    first.profile->SetFloat("Money", 7.0f);
    ASSERT_TRUE(first.profile->Flush());
    EXPECT_EQ(first.profile->GetString("PlayerName"), "Ann");  // nobody wrote over it
    // Replacing the stores with empty ones releases the lock, as quitting would. Without this line
    // the next opening would not get the main directory.
    first = PlatformStores{};
    PlatformStores after = open();  // the first game quit: its profile is free again
    EXPECT_EQ(after.profileDir, dataDir);
    EXPECT_EQ(after.profile->GetString("PlayerName"), "Ann");
    EXPECT_EQ(after.profile->GetFloat("Money"), 7.0f);
}

TEST_F(PlatformStoresTest, FallsBackToMemoryWhenNothingCanBeWritten) {
    // A directory cannot be created beneath a regular file, whatever rights the user has, so this
    // fails even for root.
    test::WriteBytes(tmp / "blocker", "a file where the directory should be");
    PlatformStores stores = OpenPlatformStores((tmp / "blocker" / "orvane").string(),
                                               OnlyDataDir(""), log, {.useSecretService = false});
    // An empty path tells the caller that nothing is kept on disk; both stores still work in
    // memory.
    EXPECT_TRUE(stores.dataDir.empty());
    ASSERT_NE(stores.profile, nullptr);
    ASSERT_NE(stores.credentials, nullptr);
    stores.profile->SetFloat("Money", 5.0f);
    EXPECT_EQ(stores.profile->GetFloat("Money"), 5.0f);
    EXPECT_TRUE(stores.credentials->Store("Password", kSecret));
    EXPECT_TRUE(capture->Contains("will not survive a restart")) << capture->Text();
    EXPECT_FALSE(capture->Contains(kSecret));
}

TEST_F(PlatformStoresTest, UsesTheFileWhenNoSecretServiceAnswers) {
    // Point the session bus at nothing, so the probe fails the way a headless machine does.
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + (tmp / "no-bus").string());
    ScopedEnv display("DISPLAY", std::nullopt);
    // The probe gives up by its own time-out; a probe that hung would hold the test up to
    // ctest's limit instead.
    auto credentials = OpenCredentialStore(tmp.path(), log, {.probeTimeout = 1000ms});
    ASSERT_NE(credentials, nullptr);
    EXPECT_TRUE(capture->Contains("encrypted file")) << capture->Text();
    // The message only tells which store was chosen; storing a value shows that it really writes
    // its file.
    ASSERT_TRUE(credentials->Store("Password", kSecret));
    EXPECT_TRUE(std::filesystem::exists(tmp / "credentials.bin"));
}

TEST_F(PlatformStoresTest, GivesUpOnABusThatNeverAnswers) {
    // A socket that takes connections and never speaks: the probe must not hang on it.
    const std::string socketPath = (tmp / "mute-bus").string();
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The strict comparison leaves room for the terminating null,
    // which the copy below includes.
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The kernel completes connections up to this backlog without an accept call, so the probe
    // connects and then waits for an answer. A missing socket would fail at once and never reach
    // the time-out.
    ASSERT_EQ(::listen(listener, 8), 0);
    ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socketPath);

    // A bus that accepts and never answers: the probe gives up by its own time-out.
    auto credentials = OpenCredentialStore(tmp.path(), log, {.probeTimeout = 300ms});
    ::close(listener);
    EXPECT_TRUE(capture->Contains("encrypted file")) << capture->Text();
}

}  // namespace
}  // namespace orv
