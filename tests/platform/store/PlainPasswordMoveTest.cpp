/*
 * Checks the move of a password from the profile store, where it sits in plain text, into a
 * credential store. The first test uses the on-disk stores and searches the directory's bytes
 * before and after, since deleting a key need not erase its data. The others use memory stores and
 * a refusing one to pin down when the profile key may be dropped.
 */
#include "engine/store/PlainPasswordMove.hpp"

#include <gtest/gtest.h>

#include "StoreTestSupport.hpp"
#include "engine/store/MemoryProfileStore.hpp"
#include "platform/store/FileCredentialStore.hpp"
#include "platform/store/SqliteProfileStore.hpp"

namespace orv {
namespace {

// Distinctive enough that a byte search of the directory will not match something unrelated.
constexpr std::string_view kLegacy = "legacy-plain-pw-4711";

/// A credential store that refuses every write, like a locked keyring.
class RefusingCredentialStore final : public CredentialStore {
public:
    bool Store(std::string_view, std::string_view) override { return false; }
    std::string Read(std::string_view, bool* found) const override {
        // Callers may leave found null, so it is checked before the write.
        if (found) *found = false;
        return {};
    }
    void Delete(std::string_view) override {}
};

TEST(PlainPasswordMove, MovesThePasswordOutOfTheProfileFile) {
    test::TempDir dir;
    Log log;
    auto capture = std::make_shared<CaptureLogSink>();
    log.AddSink(capture);
    {
        // What an earlier installation left behind.
        auto profile = SqliteProfileStore::Open(dir.path(), log);
        profile->SetString("Password", kLegacy);
        profile->SetString("Username", "ann@example.org");
    }
    // Gives the final search its meaning: finding no password at the end proves something only if
    // the same search finds it now. The profile was closed by the scope above, so its data is on
    // disk.
    ASSERT_FALSE(test::FilesContaining(dir.path(), kLegacy).empty());
    {
        auto profile = SqliteProfileStore::Open(dir.path(), log);
        auto credentials = FileCredentialStore::Open(dir.path(), log);
        EXPECT_TRUE(MovePlainPasswordToCredentials(*profile, *credentials, log));
        EXPECT_FALSE(profile->HasKey("Password"));
        EXPECT_EQ(credentials->Read("Password"), kLegacy);
        // Flushed by the move itself: another open already sees the key gone.
        EXPECT_FALSE(SqliteProfileStore::Open(dir.path(), log)->HasKey("Password"));
        // With the key already gone, a repeated call still returns true and leaves the credential
        // as it is.
        EXPECT_TRUE(MovePlainPasswordToCredentials(*profile, *credentials, log));  // once only
    }
    // Both stores of the block above are closed by now, so these reads depend only on what was
    // saved.
    EXPECT_EQ(FileCredentialStore::Open(dir.path(), log)->Read("Password"), kLegacy);
    EXPECT_EQ(SqliteProfileStore::Open(dir.path(), log)->GetString("Username"), "ann@example.org");
    // Neither the database nor the credential file holds the password's bytes any more.
    EXPECT_TRUE(test::FilesContaining(dir.path(), kLegacy).empty());
    EXPECT_FALSE(capture->Contains(kLegacy));
}

TEST(PlainPasswordMove, KeepsTheKeyWhenTheCredentialStoreRefuses) {
    Log log;
    MemoryProfileStore profile;
    RefusingCredentialStore refusing;
    profile.SetString("Password", kLegacy);
    // The key may be removed only after the credential store has accepted the password. Removing
    // it first would lose the only copy whenever the store refuses.
    EXPECT_FALSE(MovePlainPasswordToCredentials(profile, refusing, log));
    EXPECT_EQ(profile.GetString("Password"), kLegacy);
}

TEST(PlainPasswordMove, KeepsANewerStoredPasswordAndDropsJunk) {
    Log log;
    MemoryProfileStore profile;
    MemoryCredentialStore credentials;

    // True means that no plain password remains in the profile, not that one was moved.
    EXPECT_TRUE(MovePlainPasswordToCredentials(profile, credentials, log));  // nothing to move
    bool found = true;
    credentials.Read("Password", &found);
    EXPECT_FALSE(found);

    // When both places hold a password, the one in the credential store wins. The legacy value is
    // dropped, because copying it would overwrite "newer" with an older password.
    ASSERT_TRUE(credentials.Store("Password", "newer"));
    profile.SetString("Password", kLegacy);
    EXPECT_TRUE(MovePlainPasswordToCredentials(profile, credentials, log));
    EXPECT_EQ(credentials.Read("Password"), "newer");
    EXPECT_FALSE(profile.HasKey("Password"));

    // Emptied first, so that found staying false below shows that the float was discarded and not
    // converted to text and stored.
    credentials.Delete("Password");
    profile.SetFloat("Password", 3.0f);  // not a password at all
    EXPECT_TRUE(MovePlainPasswordToCredentials(profile, credentials, log));
    EXPECT_FALSE(profile.HasKey("Password"));
    credentials.Read("Password", &found);
    EXPECT_FALSE(found);
}

}  // namespace
}  // namespace orv
