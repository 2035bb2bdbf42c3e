/*
 * Exercises the file-backed credential store on a real temporary directory: round trips, file
 * modes, absence of clear text, and recovery from damaged files. Most checks open a new store for
 * each step, so what they read has come from disk and not from an earlier object's memory. A
 * captured log shows that problems are reported and, in the round trip, that the secret is not.
 */
#include "platform/store/FileCredentialStore.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "StoreTestSupport.hpp"
#include "core/Log.hpp"

namespace orv {
namespace {

constexpr std::string_view kSecret = "correct-horse-battery-staple";

// The sink is attached in the constructor body, which runs after all members are initialised, so
// capture may be declared after log.
class FileCredentialStoreTest : public ::testing::Test {
protected:
    FileCredentialStoreTest() { log.AddSink(capture); }

    // Makes a new store on the same directory at each call. EXPECT_NE does not stop the test, so a
    // failed open is reported here before the caller dereferences the null pointer.
    std::unique_ptr<FileCredentialStore> Open() {
        auto store = FileCredentialStore::Open(dir.path(), log);
        EXPECT_NE(store, nullptr) << capture->Text();
        return store;
    }
    std::string ReadPassword(bool& found) { return Open()->Read("Password", &found); }

    test::TempDir dir;
    Log log;
    std::shared_ptr<CaptureLogSink> capture = std::make_shared<CaptureLogSink>();
};

TEST_F(FileCredentialStoreTest, StoresReadsAndDeletesAcrossReopen) {
    // Starts as true so that the false expected below must have been written by Read.
    bool found = true;
    EXPECT_EQ(Open()->Read("Password", &found), "");
    EXPECT_FALSE(found);
    {
        auto store = Open();
        ASSERT_TRUE(store->Store("Password", "first"));
        ASSERT_TRUE(store->Store("Password", kSecret));
        // The explicit length of 8 counts the embedded NUL: four characters, the NUL, then three
        // more. Without it the string would end at "with".
        ASSERT_TRUE(store->Store("Other", std::string("with\0nul", 8)));
        EXPECT_EQ(store->Read("Password"), kSecret);
    }
    EXPECT_EQ(ReadPassword(found), kSecret);
    EXPECT_TRUE(found);
    EXPECT_EQ(Open()->Read("Other"), std::string("with\0nul", 8));
    // The right side of || is evaluated after the call, so found already holds this Read's answer.
    // Either a value or a true flag fails the check.
    EXPECT_FALSE(Open()->Read("password", &found).size() || found);  // names are exact

    Open()->Delete("Password");
    EXPECT_EQ(ReadPassword(found), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(Open()->Read("Other"), std::string("with\0nul", 8));
    EXPECT_FALSE(capture->Contains(kSecret));
}

TEST_F(FileCredentialStoreTest, FilesArePrivateAndHoldNoSecretInTheClear) {
    ASSERT_TRUE(Open()->Store("Password", kSecret));
    EXPECT_EQ(test::FileMode(dir / "credentials.bin"), 0600);
    EXPECT_EQ(test::FileMode(dir / "credentials.key"), 0600);
    EXPECT_TRUE(test::FilesContaining(dir.path(), kSecret).empty());
    // The entry's name must be unreadable on disk too, not just its value.
    EXPECT_TRUE(test::FilesContaining(dir.path(), "Password").empty());
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);

    // Files copied back with a wider mode (say, from a backup) are narrowed again.
    ::chmod((dir / "credentials.bin").c_str(), 0644);
    ::chmod((dir / "credentials.key").c_str(), 0640);
    EXPECT_EQ(Open()->Read("Password"), kSecret);
    EXPECT_EQ(test::FileMode(dir / "credentials.bin"), 0600);
    EXPECT_EQ(test::FileMode(dir / "credentials.key"), 0600);
    // One message per narrowed file, so two in total.
    EXPECT_EQ(capture->Count("made it 0600"), 2) << capture->Text();
}

TEST_F(FileCredentialStoreTest, TamperedOrOrphanedFileIsSetAsideAndTheStoreStartsEmpty) {
    struct Case {
        const char* what;
        void (*spoil)(const test::TempDir& dir);
    };
    // Each case spoils one of the two files in a different way, and the same recovery is expected
    // of all four. Flipping the lowest bit of the middle byte leaves the length unchanged, so a
    // size check alone would not notice it.
    const Case cases[] = {
        {"flipped byte",
         [](const test::TempDir& d) {
             std::string bytes = test::ReadBytes(d / "credentials.bin");
             bytes[bytes.size() / 2] ^= 0x01;
             test::WriteBytes(d / "credentials.bin", bytes);
         }},
        {"truncated",
         [](const test::TempDir& d) { test::WriteBytes(d / "credentials.bin", "ORVC1\n"); }},
        {"key lost",
         [](const test::TempDir& d) { std::filesystem::remove(d / "credentials.key"); }},
        {"key replaced",
         [](const test::TempDir& d) { test::WriteBytes(d / "credentials.key", "junk"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir runDir;
        {
            // This log has no sink, so nothing from the setup reaches the captured text.
            Log quiet;
            ASSERT_TRUE(
                FileCredentialStore::Open(runDir.path(), quiet)->Store("Password", kSecret));
        }
        c.spoil(runDir);
        capture->Clear();
        bool found = true;
        auto store = FileCredentialStore::Open(runDir.path(), log);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->Read("Password", &found), "");
        EXPECT_FALSE(found);
        // Each case has its own directory, so the file set aside is the first there and takes
        // number 1.
        EXPECT_TRUE(capture->Contains("credentials.bin.damaged-1")) << capture->Text();
        ASSERT_TRUE(store->Store("Password", "fresh"));
        Log quiet;
        // Opened while the earlier store is still alive, so the new password must have reached the
        // disk during Store and not on destruction.
        EXPECT_EQ(FileCredentialStore::Open(runDir.path(), quiet)->Read("Password"), "fresh");
    }
}

TEST_F(FileCredentialStoreTest, OversizedFileIsRefused) {
    { ASSERT_TRUE(Open()->Store("Password", kSecret)); }
    // Writes 1,048,576 bytes, which must exceed the store's size limit; the log check confirms
    // that size was the reason for the refusal.
    test::WriteBytes(dir / "credentials.bin", std::string(1 << 20, 'z'));
    bool found = true;
    EXPECT_EQ(ReadPassword(found), "");
    EXPECT_FALSE(found);
    EXPECT_TRUE(capture->Contains("larger than")) << capture->Text();
}

}  // namespace
}  // namespace orv
