/*
 * Checks the profile store against real files in a temporary directory: what a fresh store
 * answers, which values survive a reopen, what reaches the file before and after a flush, and what
 * becomes of a file that cannot be used. Tests mostly write through one store, flush or close it,
 * then read back through another opened on the same directory. The crash tests fork a writer,
 * learn through a pipe how far it got, kill it and inspect what it left. The fixture's capture
 * sink lets a test check what the store logged.
 */
#include "platform/store/SqliteProfileStore.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <memory>
#include <thread>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "StoreTestSupport.hpp"
#include "core/Log.hpp"

namespace orv {
namespace {

using test::TempDir;

class SqliteProfileStoreTest : public ::testing::Test {
protected:
    // The body runs after the members are initialised, so capture already exists here although it
    // is declared last.
    SqliteProfileStoreTest() { log.AddSink(capture); }

    std::unique_ptr<SqliteProfileStore> Open() {
        auto store = SqliteProfileStore::Open(dir.path(), log);
        EXPECT_NE(store, nullptr) << capture->Text();
        return store;
    }
    std::filesystem::path DbPath() const { return dir / "profile.db"; }

    // The tests hold their stores as locals, so these close before the fixture and this directory
    // are destroyed.
    TempDir dir;
    Log log;
    std::shared_ptr<CaptureLogSink> capture = std::make_shared<CaptureLogSink>();
};

TEST_F(SqliteProfileStoreTest, FreshStoreReadsDefaultsAndIsPrivate) {
    auto store = Open();
    EXPECT_EQ(store->GetFloat("Money"), 0.0f);
    EXPECT_EQ(store->GetFloat("SLVL", 1.0f), 1.0f);
    EXPECT_EQ(store->GetInt("SaveCredentials"), 0);
    EXPECT_EQ(store->GetInt("SelectedMusic", 1), 1);
    EXPECT_EQ(store->GetString("PlayerName"), "");
    EXPECT_EQ(store->GetString("PlayerName", "none"), "none");
    EXPECT_FALSE(store->HasKey("Money"));
    // Flushing with nothing written must still succeed.
    EXPECT_TRUE(store->Flush());
    EXPECT_EQ(test::FileMode(DbPath()), 0600);
    EXPECT_TRUE(capture->entries().empty()) << capture->Text();
}

TEST_F(SqliteProfileStoreTest, KindsRoundTripAndAnotherKindReadsAsDefault) {
    // The explicit length carries the string past its embedded NUL; built from a plain C string it
    // would end after "nul", at 13 bytes.
    const std::string odd("tab\there, nul\0inside, \xC3\xA9t\xC3\xA9", 26);
    {
        auto store = Open();
        store->SetFloat("Money", 12.75f);
        // This magnitude is below the smallest normal float, about 1.18e-38, so a store that
        // rounded subnormals to zero would fail. "Huge" sits just under the largest finite float,
        // about 3.403e38.
        store->SetFloat("Tiny", -1.0e-38f);
        store->SetFloat("Huge", 3.4e38f);
        // SQLite turns a NaN bound as a double into NULL, so this value checks that the store
        // still gives a NaN back. NaN compares unequal to itself, hence isnan in the check below.
        store->SetFloat("Broken", std::nanf(""));
        store->SetInt("Min", INT_MIN);
        store->SetInt("Max", INT_MAX);
        store->SetString("PlayerName", odd);
        store->SetString("Empty", "");
        // The second write gives the key another kind. The later one must win completely: the
        // string reads back, and GetFloat falls to its default of 0 instead of finding the old 1.
        store->SetFloat("Changes", 1.0f);
        store->SetString("Changes", "now a string");
        ASSERT_TRUE(store->Flush());
    }
    auto store = Open();
    EXPECT_EQ(store->GetFloat("Money"), 12.75f);
    EXPECT_EQ(store->GetFloat("Tiny"), -1.0e-38f);
    EXPECT_EQ(store->GetFloat("Huge"), 3.4e38f);
    EXPECT_TRUE(std::isnan(store->GetFloat("Broken")));
    EXPECT_EQ(store->GetInt("Min"), INT_MIN);
    EXPECT_EQ(store->GetInt("Max"), INT_MAX);
    EXPECT_EQ(store->GetString("PlayerName"), odd);
    // A stored empty string is a value, not an absent key, so the reader gets "" and not the
    // default it passed.
    EXPECT_TRUE(store->HasKey("Empty"));
    EXPECT_EQ(store->GetString("Empty", "default"), "");
    EXPECT_EQ(store->GetString("Changes"), "now a string");

    // A key read as another kind than it holds yields the reader's default.
    EXPECT_EQ(store->GetInt("Money", -1), -1);
    EXPECT_EQ(store->GetString("Money", "d"), "d");
    EXPECT_EQ(store->GetFloat("Max", 2.5f), 2.5f);
    EXPECT_EQ(store->GetFloat("Changes"), 0.0f);
}

// Three spellings of one word must be three separate keys, both in the open store and after the
// reopen. A lookup that ignored case would let the write of 5 or 7 replace the 100, or let the
// delete remove it.
TEST_F(SqliteProfileStoreTest, KeysAreCaseSensitive) {
    {
        auto store = Open();
        store->SetFloat("Money", 100.0f);
        EXPECT_FALSE(store->HasKey("money"));
        store->SetFloat("money", 5.0f);
        store->SetFloat("MONEY", 7.0f);
        EXPECT_EQ(store->GetFloat("Money"), 100.0f);
        // This deletes a key that was set but not yet flushed. The store closes at the end of the
        // block, which flushes the rest, so "money" must be absent from the reopened file too.
        store->DeleteKey("money");
        EXPECT_EQ(store->GetFloat("Money"), 100.0f);
    }
    auto store = Open();
    EXPECT_EQ(store->GetFloat("Money"), 100.0f);
    EXPECT_EQ(store->GetFloat("MONEY"), 7.0f);
    EXPECT_FALSE(store->HasKey("money"));
}

TEST_F(SqliteProfileStoreTest, WritesAreVisibleAtOnceAndDurableOnlyAfterFlush) {
    // The writer stays open while other stores open the same file, so a reader sees what is in the
    // file and not the writer's pending changes. Each Open() used inside an expression is
    // destroyed at the end of that statement, so these readers do not pile up.
    auto writer = Open();
    writer->SetFloat("Money", 40.0f);
    writer->SetString("Username", "ann@example.org");
    EXPECT_EQ(writer->GetFloat("Money"), 40.0f);  // visible to the same run at once

    // Another open of the file sees nothing that was not flushed.
    EXPECT_FALSE(Open()->HasKey("Money"));
    ASSERT_TRUE(writer->Flush());
    {
        auto reader = Open();
        EXPECT_EQ(reader->GetFloat("Money"), 40.0f);
        EXPECT_EQ(reader->GetString("Username"), "ann@example.org");
    }

    // A delete waits for the flush just as a write does: the writer stops seeing the key at once,
    // while a fresh reader still finds the old name until the next flush.
    writer->DeleteKey("Username");
    writer->SetFloat("Money", 41.0f);
    EXPECT_FALSE(writer->HasKey("Username"));
    EXPECT_EQ(Open()->GetString("Username"), "ann@example.org");
    ASSERT_TRUE(writer->Flush());
    EXPECT_FALSE(Open()->HasKey("Username"));

    // Closing (the application quitting) flushes what is left.
    writer->SetInt("SaveCredentials", 1);
    writer.reset();
    EXPECT_EQ(Open()->GetInt("SaveCredentials"), 1);
    EXPECT_EQ(Open()->GetFloat("Money"), 41.0f);
}

// Child side of the crash tests: never returns, never uses gtest.
[[noreturn]] void ExitChild(bool ok) {
    ::_exit(ok ? 0 : 1);
}

TEST_F(SqliteProfileStoreTest, KilledWriterLeavesExactlyTheLastFlush) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // No store is open at the fork, because an SQLite connection must not be carried into a child
    // process. The writer opens its own, and the parent opens one after the child is dead.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        Log childLog;
        auto store = SqliteProfileStore::Open(dir.path(), childLog);
        if (!store) ExitChild(false);
        store->SetFloat("Money", 250.5f);
        store->SetString("PlayerName", "Ann");
        store->SetInt("SaveCredentials", 1);
        if (!store->Flush()) ExitChild(false);
        // From here on nothing is flushed. An overwrite, a delete and a new key are left pending,
        // so each kind of change would show if it leaked into the file.
        store->SetFloat("Money", 999.0f);
        store->SetString("PlayerName", "Bo");
        store->DeleteKey("SaveCredentials");
        store->SetInt("Unflushed", 5);
        char signal = 'r';
        // The byte is sent after the pending changes are made, so the parent's kill cannot come
        // too early to test them.
        if (::write(ready[1], &signal, 1) != 1) ExitChild(false);
        for (;;) ::pause();  // killed here, between writes and the next flush
    }
    ::close(ready[1]);
    char signal = 0;
    // The read blocks until the child reports. As the parent has closed its own write end, a child
    // that exits early makes this return 0 and not hang.
    ASSERT_EQ(::read(ready[0], &signal, 1), 1) << "the writer failed before its flush";
    ::close(ready[0]);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Death by SIGKILL runs no destructors, so the flush on close cannot have saved the pending
    // values.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    auto store = Open();
    EXPECT_EQ(store->GetFloat("Money"), 250.5f);
    EXPECT_EQ(store->GetString("PlayerName"), "Ann");
    EXPECT_EQ(store->GetInt("SaveCredentials"), 1);
    EXPECT_FALSE(store->HasKey("Unflushed"));
    EXPECT_TRUE(capture->entries().empty()) << capture->Text();
}

TEST_F(SqliteProfileStoreTest, WriterKilledDuringFlushesLeavesAWholeFlush) {
    // The child flushes as fast as it can, each flush keeping "A" and "Z" equal and reporting
    // its number; it is killed at varying moments, usually inside a flush.
    for (const auto delay : {0, 150, 600, 2500, 9000}) {
        SCOPED_TRACE("kill after " + std::to_string(delay) + " us");
        TempDir runDir;
        int reports[2];
        ASSERT_EQ(::pipe(reports), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(reports[0]);
            Log childLog;
            auto store = SqliteProfileStore::Open(runDir.path(), childLog);
            if (!store) ExitChild(false);
            for (int i = 1;; ++i) {
                // Keys are written in key order: "A", the pads, then "Z".
                store->SetInt("A", i);
                for (int pad = 0; pad < 100; ++pad) {
                    // The length depends on the flush number, so pads from different flushes can
                    // be told apart. For i = 295 and pad 7 it is 100 + 302 % 300 = 102.
                    store->SetString("Pad" + std::to_string(pad),
                                     std::string(100 + (i + pad) % 300, 'x'));
                }
                store->SetInt("Z", i);
                if (!store->Flush()) ExitChild(false);
                if (::write(reports[1], &i, sizeof i) != sizeof i) ExitChild(false);
            }
        }
        ::close(reports[1]);
        int last = 0;
        // Waiting for the first report means at least one flush is complete before the delay
        // starts, even when the delay is 0.
        ASSERT_EQ(::read(reports[0], &last, sizeof last), static_cast<ssize_t>(sizeof last));
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own";
        // Reports still in the pipe are read after the child's death, leaving the newest in last.
        // The loop ends at end of file, since no process holds the write end any more.
        for (int n; ::read(reports[0], &n, sizeof n) == static_cast<ssize_t>(sizeof n);) last = n;
        ::close(reports[0]);

        auto store = SqliteProfileStore::Open(runDir.path(), log);
        ASSERT_NE(store, nullptr);
        const int a = store->GetInt("A");
        // "A" and "Z" lie at the two ends of the key order, so a flush applied in part would leave
        // them different.
        EXPECT_EQ(a, store->GetInt("Z"));
        EXPECT_EQ(store->GetString("Pad7").size(), 100u + (a + 7) % 300);
        EXPECT_GE(a, last);      // every reported flush survived
        // The child can die after a flush is committed but before it is reported. With last = 12,
        // both 12 and 13 are valid results.
        EXPECT_LE(a, last + 1);  // at most the one in progress besides
        EXPECT_TRUE(capture->entries().empty()) << capture->Text();
    }
}

// Ways a profile file may be unusable; each must be set aside, never opened or overwritten.
struct Damage {
    const char* name;
    // Receives the path where the profile belongs and leaves an unusable file there; nothing
    // exists at that path beforehand.
    void (*apply)(const std::filesystem::path& db);
};

// Logs to a Log of its own, so the fixture's capture holds nothing from this preparation. The
// store closes on return, before the caller reads the file's bytes.
void WriteProfile(const std::filesystem::path& dir, int keys) {
    Log quiet;
    auto store = SqliteProfileStore::Open(dir, quiet);
    ASSERT_NE(store, nullptr);
    for (int i = 0; i < keys; ++i)
        store->SetString("Key" + std::to_string(i), std::string(300, 'v'));
    ASSERT_TRUE(store->Flush());
}

const Damage kDamages[] = {
    {"text file",
     [](const std::filesystem::path& db) { test::WriteBytes(db, "Money=100\nSLVL=1\n"); }},
    {"random bytes",
     [](const std::filesystem::path& db) {
         std::string bytes(10000, '\0');
         for (std::size_t i = 0; i < bytes.size(); ++i)
             bytes[i] = static_cast<char>(i * 7919 % 251);
         test::WriteBytes(db, bytes);
     }},
    {"overwritten header",
     [](const std::filesystem::path& db) {
         // The replacement is 16 characters, as long as SQLite's header string, so the rest of the
         // file keeps its place.
         WriteProfile(db.parent_path(), 3);
         std::string bytes = test::ReadBytes(db);
         bytes.replace(0, 16, "NOT SQLITE DATA!");
         test::WriteBytes(db, bytes);
     }},
    {"damaged page",
     [](const std::filesystem::path& db) {
         // Sixty values of 300 bytes make 18000 bytes, enough to pass the check for more than
         // three blocks of 4096. The second block is then overwritten while the header in the
         // first stays intact, so looking at the header alone would not reveal the damage.
         WriteProfile(db.parent_path(), 60);
         std::string bytes = test::ReadBytes(db);
         ASSERT_GT(bytes.size(), 3 * 4096u);
         for (std::size_t i = 4096; i < 2 * 4096; ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
         test::WriteBytes(db, bytes);
     }},
    {"truncated",
     [](const std::filesystem::path& db) {
         WriteProfile(db.parent_path(), 60);
         std::string bytes = test::ReadBytes(db);
         // The extra 100 bytes make the cut fall inside a page: a file of 24576 bytes would keep
         // 12388, three pages of 4096 and a fragment.
         test::WriteBytes(db, bytes.substr(0, bytes.size() / 2 + 100));
     }},
};

TEST_F(SqliteProfileStoreTest, UnusableFileIsSetAsideAndTheStoreStartsEmpty) {
    for (const Damage& damage : kDamages) {
        SCOPED_TRACE(damage.name);
        TempDir runDir;
        const auto db = runDir / "profile.db";
        damage.apply(db);
        // Taken before the store opens the file, to prove later that the copy set aside is byte
        // for byte the same.
        const std::string original = test::ReadBytes(db);
        capture->Clear();
        {
            auto store = SqliteProfileStore::Open(runDir.path(), log);
            ASSERT_NE(store, nullptr) << capture->Text();
            EXPECT_FALSE(store->HasKey("Key0"));
            EXPECT_FALSE(store->HasKey("Money"));
            // Not flushed here: closing at the end of the block must write it to the new file,
            // which the reopen below confirms.
            store->SetFloat("Money", 3.0f);
        }
        EXPECT_EQ(capture->Count("profile.db.damaged-1"), 1) << capture->Text();
        ASSERT_EQ(capture->entries().size(), 1u) << capture->Text();
        EXPECT_EQ(capture->entries()[0].level, LogLevel::Warning);
        EXPECT_EQ(test::ReadBytes(runDir / "profile.db.damaged-1"), original);
        auto reopened = SqliteProfileStore::Open(runDir.path(), log);
        ASSERT_NE(reopened, nullptr);
        EXPECT_EQ(reopened->GetFloat("Money"), 3.0f);
    }
}

// The file here is a sound SQLite database that even has a table named profile, so the store has
// to recognise its own files by more than that. With the first name already taken, the file must
// go to damaged-2 and leave the earlier copy untouched.
TEST_F(SqliteProfileStoreTest, ForeignDatabaseIsSetAsideUnderTheNextFreeName) {
    test::WriteBytes(dir / "profile.db.damaged-1", "an earlier damaged copy");
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(DbPath().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(
                  other, "CREATE TABLE profile(key, value); INSERT INTO profile VALUES('Money', 5)",
                  nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(other);

    auto store = Open();
    EXPECT_FALSE(store->HasKey("Money"));
    EXPECT_TRUE(capture->Contains("not a profile database")) << capture->Text();
    EXPECT_TRUE(capture->Contains("profile.db.damaged-2")) << capture->Text();
    EXPECT_EQ(test::ReadBytes(dir / "profile.db.damaged-1"), "an earlier damaged copy");
}

// One path is a regular file and the other does not exist. Both must give null and a log entry, so
// a missing directory is an error and is not created.
TEST_F(SqliteProfileStoreTest, OpenFailsCleanlyWhenTheDirectoryIsUnusable) {
    test::WriteBytes(dir / "file", "x");
    EXPECT_EQ(SqliteProfileStore::Open(dir / "file", log), nullptr);
    EXPECT_EQ(SqliteProfileStore::Open(dir / "missing", log), nullptr);
    EXPECT_EQ(capture->Count("cannot open"), 2) << capture->Text();
}

}  // namespace
}  // namespace orv
