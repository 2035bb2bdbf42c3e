/*
 * Tests the credential store backed by the desktop's Secret Service, first directly and then
 * through the function that picks a backend. Both tests skip themselves unless an environment
 * variable opts in, because they write real entries. Each deletes its entry again after use.
 */
#include "platform/store/SecretServiceCredentialStore.hpp"

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "StoreTestSupport.hpp"
#include "core/Log.hpp"
#include "platform/store/PlatformStores.hpp"

namespace orv {
namespace {

using namespace std::chrono_literals;

// Runs against a real Secret Service only when asked to (ORVANE_TEST_SECRET_SERVICE=1), so
// that the suite never writes into a developer's own keyring. Run it inside a throwaway
// session: dbus-run-session -- sh -c 'echo -n pw | gnome-keyring-daemon --unlock; ...'
bool Wanted() {
    const char* wanted = std::getenv("ORVANE_TEST_SECRET_SERVICE");
    // The null test must come first, since a string_view cannot be built from a null pointer. Only
    // the exact value "1" opts in; "true" or "01" does not.
    return wanted != nullptr && std::string_view(wanted) == "1";
}

TEST(SecretServiceCredentialStore, StoresReadsAndDeletesInARealService) {
    if (!Wanted())
        GTEST_SKIP() << "set ORVANE_TEST_SECRET_SERVICE=1 inside a throwaway session bus";
    Log log;
    auto capture = std::make_shared<CaptureLogSink>();
    log.AddSink(capture);
    std::string reason;
    // On failure the store is null and reason holds the explanation, which the assertion prints.
    auto store = SecretServiceCredentialStore::Connect(log, 3000ms, 5000ms, reason);
    ASSERT_NE(store, nullptr) << reason;

    const std::string name = "OrvaneTestPassword";
    ASSERT_TRUE(store->Store(name, "first"));
    // Storing under the same name again must replace the first value, not add a second entry that
    // Read could pick.
    ASSERT_TRUE(store->Store(name, "kept-in-the-keyring"));
    bool found = false;
    EXPECT_EQ(store->Read(name, &found), "kept-in-the-keyring");
    EXPECT_TRUE(found);
    // found is still true from the read above, so the false expected next has to come from this
    // lookup. Names are matched by exact case, as in the file store.
    store->Read("orvanetestpassword", &found);
    EXPECT_FALSE(found);
    store->Delete(name);
    EXPECT_EQ(store->Read(name, &found), "");
    EXPECT_FALSE(found);
    EXPECT_FALSE(capture->Contains("kept-in-the-keyring"));
}

TEST(SecretServiceCredentialStore, IsPreferredOverTheFileWhenItAnswers) {
    if (!Wanted())
        GTEST_SKIP() << "set ORVANE_TEST_SECRET_SERVICE=1 inside a throwaway session bus";
    test::TempDir dir;
    Log log;
    auto capture = std::make_shared<CaptureLogSink>();
    log.AddSink(capture);
    // Default options leave the secret service enabled, so the choice made here is the one a
    // normal start would make.
    auto store = OpenCredentialStore(dir.path(), log);
    EXPECT_TRUE(capture->Contains("secret service")) << capture->Text();
    ASSERT_TRUE(store->Store("OrvaneTestPassword", "kept-in-the-keyring"));
    store->Delete("OrvaneTestPassword");
    // A password has been stored by now, so the file's absence shows that the write went to the
    // service.
    EXPECT_FALSE(std::filesystem::exists(dir / "credentials.bin"));
}

}  // namespace
}  // namespace orv
