// The same storage behaviour on SQLite and on a real PostgreSQL server.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "DatabaseSql.hpp"
#include "PostgresCluster.hpp"
#include "TempDir.hpp"
#include "backend/AccountStore.hpp"
#include "core/Log.hpp"

namespace orv {
namespace {

// Runs each TEST_P once for "sqlite" and once for "postgresql". The cluster is shared by the whole
// suite, while gtest builds a new fixture, with its own dir_, url_ and store_, for every test.
class AccountStoreTest : public ::testing::TestWithParam<std::string> {
protected:
    // A start failure is printed only when the PostgreSQL binaries are present; a machine without
    // them just leaves cluster_ null. The raw pointer owns the cluster until TearDownTestSuite
    // deletes it.
    static void SetUpTestSuite() {
        std::string reason;
        cluster_ = test::PostgresCluster::Start(reason).release();
        if (!cluster_ && test::PostgresCluster::BinariesPresent())
            std::fprintf(stderr, "PostgreSQL cluster did not start: %s\n", reason.c_str());
    }
    static void TearDownTestSuite() {
        delete cluster_;
        cluster_ = nullptr;
    }

    // A fatal failure here makes gtest skip the test body, so the bodies may use store_ without a
    // null check.
    void SetUp() override {
        if (GetParam() == "postgresql") {
            ORV_REQUIRE_POSTGRES(cluster_);
            url_ = cluster_->CreateDatabase("store_test");
            ASSERT_FALSE(url_.empty());
        } else {
            url_ = "sqlite:" + (dir_.path() / "accounts.sqlite3").string();
        }
        store_ = Open();
        ASSERT_TRUE(store_);
    }

    // Opens url_ and brings its schema up to date, giving null when either step fails. It can be
    // called again after store_.reset() to come back to the same data.
    std::unique_ptr<AccountStore> Open() {
        auto store = OpenAccountStore(url_, log_, 4);
        if (store && !store->Migrate()) return nullptr;
        return store;
    }

    // Every account starts with 100 money, a value the tests can later use to recognise progress
    // that no save has touched.
    static NewAccount Sample(std::string email, std::string name) {
        NewAccount a;
        a.email = std::move(email);
        a.passwordHash = "$argon2id$v=19$m=8,t=1,p=1$c2FsdA$aGFzaA";
        a.playerName = std::move(name);
        a.dateOfBirth = "2001-02-03";
        a.regDate = "2026-12-22";
        a.regTime = "21:00:00";
        a.progress.money = 100;
        return a;
    }

    static inline test::PostgresCluster* cluster_ = nullptr;
    test::TempDir dir_;
    Log log_;
    std::string url_;
    std::unique_ptr<AccountStore> store_;
};

TEST_P(AccountStoreTest, CreatedAccountIsFoundByEmailAndName) {
    ASSERT_EQ(store_->CreateAccount(Sample("ann@example.org", "Ann")), CreateResult::Created);
    FindResult byEmail = store_->FindByEmail("ann@example.org");
    ASSERT_FALSE(byEmail.failed);
    ASSERT_TRUE(byEmail.account);
    EXPECT_EQ(byEmail.account->playerName, "Ann");
    EXPECT_EQ(byEmail.account->dateOfBirth, "2001-02-03");
    EXPECT_EQ(byEmail.account->regDate, "2026-12-22");
    EXPECT_EQ(byEmail.account->regTime, "21:00:00");
    // Sample gives the same hash whatever its arguments, so this compares against the stored
    // constant.
    EXPECT_EQ(byEmail.account->passwordHash, Sample("", "").passwordHash);
    EXPECT_EQ(byEmail.account->progress.money, 100);
    // Sample does not set SLVL, so this checks the value a new account starts with.
    EXPECT_EQ(byEmail.account->progress.SLVL, 1);
    FindResult byName = store_->FindByPlayerName("Ann");
    ASSERT_TRUE(byName.account);
    EXPECT_EQ(byName.account->id, byEmail.account->id);

    // Finding nobody is not a failure: failed stays false and only the account is empty, so
    // callers can tell an unknown player from a broken look-up.
    FindResult none = store_->FindByEmail("nobody@example.org");
    EXPECT_FALSE(none.failed);
    EXPECT_FALSE(none.account);
    EXPECT_FALSE(store_->FindByPlayerName("ann").account) << "player names match exactly";
}

// Each refused account clashes in one field only, so the result must name that field. The last
// call reuses the email and the name from the two refused attempts, which shows that neither
// attempt left anything behind.
TEST_P(AccountStoreTest, EmailAndPlayerNameAreUnique) {
    ASSERT_EQ(store_->CreateAccount(Sample("ann@example.org", "Ann")), CreateResult::Created);
    EXPECT_EQ(store_->CreateAccount(Sample("ann@example.org", "Bo")), CreateResult::EmailTaken);
    EXPECT_EQ(store_->CreateAccount(Sample("bo@example.org", "Ann")), CreateResult::NameTaken);
    EXPECT_EQ(store_->CreateAccount(Sample("bo@example.org", "Bo")), CreateResult::Created);
}

TEST_P(AccountStoreTest, SaveOverwritesProgressExactly) {
    ASSERT_EQ(store_->CreateAccount(Sample("ann@example.org", "Ann")), CreateResult::Created);
    // Apart from the 2 that occurs twice, the numbers all differ, so two columns swapped on the
    // way in or out would break the comparison below.
    PlayerProgress p{2, 40, 123.5, 1, 2, 3, 4, 5, 6, 7, "1,0,0;0,1,0"};
    ASSERT_EQ(store_->SaveProgress("Ann", p), SaveResult::Saved);
    EXPECT_EQ(store_->FindByPlayerName("Ann").account->progress, p);
    p.money = 0.1;  // not exact in binary: must still come back as the same double
    ASSERT_EQ(store_->SaveProgress("Ann", p), SaveResult::Saved);
    EXPECT_EQ(store_->FindByPlayerName("Ann").account->progress, p);
    // Saving updates existing accounts only; an unknown name is reported and no account is made
    // for it.
    EXPECT_EQ(store_->SaveProgress("Nobody", p), SaveResult::NoSuchPlayer);
}

TEST_P(AccountStoreTest, ABatchOfSavesIsWrittenInOrderWithAResultEach) {
    ASSERT_EQ(store_->CreateAccount(Sample("ann@example.org", "Ann")), CreateResult::Created);
    ASSERT_EQ(store_->CreateAccount(Sample("bo@example.org", "Bo")), CreateResult::Created);
    PlayerProgress first{0, 1, 10, 0, 0, 0, 0, 0, 0, 0, "a"}, last = first, bo = first;
    last.money = 30;
    bo.money = 20;
    // Ann appears twice, with 10 and then 30, and an unknown player sits between valid ones.
    // Results line up with the items by position, and the unknown name must not undo or stop its
    // neighbours.
    const std::vector<SaveResult> results =
        store_->SaveProgressBatch({{"Ann", first}, {"Nobody", first}, {"Bo", bo}, {"Ann", last}});
    EXPECT_EQ(results, (std::vector<SaveResult>{SaveResult::Saved, SaveResult::NoSuchPlayer,
                                                SaveResult::Saved, SaveResult::Saved}));
    EXPECT_EQ(store_->FindByPlayerName("Ann").account->progress, last) << "the later save wins";
    EXPECT_EQ(store_->FindByPlayerName("Bo").account->progress, bo);
    EXPECT_TRUE(store_->SaveProgressBatch({}).empty());
    // A batch of hostile text is stored as text too, and the store still answers after it.
    const std::string evil = "x'); DELETE FROM accounts;--";
    PlayerProgress hostile = first;
    hostile.AllShipBuyChecker = evil;
    // The same text goes in once as a value and once as a player name, since both reach the
    // database.
    EXPECT_EQ(store_->SaveProgressBatch({{"Bo", hostile}, {evil, hostile}}),
              (std::vector<SaveResult>{SaveResult::Saved, SaveResult::NoSuchPlayer}));
    EXPECT_EQ(store_->FindByPlayerName("Bo").account->progress.AllShipBuyChecker, evil);
    EXPECT_TRUE(store_->Ping());
}

TEST_P(AccountStoreTest, HostileTextIsStoredAsText) {
    // The quote, comment marker, double quote, placeholder, format specifier and backslash would
    // each upset a different way of pasting text into SQL. The string is used as email, player
    // name and progress, so account creation, saving and look-up all meet it.
    const std::string evil = "Robert'); DROP TABLE accounts;-- \"$1\" %s \\";
    ASSERT_EQ(store_->CreateAccount(Sample(evil + "@x", evil)), CreateResult::Created);
    PlayerProgress p;
    p.AllShipBuyChecker = evil;
    ASSERT_EQ(store_->SaveProgress(evil, p), SaveResult::Saved);
    FindResult found = store_->FindByEmail(evil + "@x");
    ASSERT_TRUE(found.account);
    EXPECT_EQ(found.account->playerName, evil);
    EXPECT_EQ(found.account->progress.AllShipBuyChecker, evil);
    EXPECT_TRUE(store_->Ping());
}

TEST_P(AccountStoreTest, ReopeningKeepsDataAndSchema) {
    ASSERT_EQ(store_->CreateAccount(Sample("ann@example.org", "Ann")), CreateResult::Created);
    // PostgreSQL also holds what several backends share (rate limits, speech clips).
    const int schema = GetParam() == "postgresql" ? 4 : 3;
    EXPECT_EQ(store_->SchemaVersion(), schema);
    // The first store is closed before the second opens, so what is found afterwards must come
    // from the database and not from memory.
    store_.reset();
    auto again = Open();
    ASSERT_TRUE(again) << "a second Migrate on a migrated database succeeds";
    EXPECT_EQ(again->SchemaVersion(), schema);
    EXPECT_TRUE(again->FindByEmail("ann@example.org").account);
}

// Eight threads share one store, each saving its own player 50 times. No two threads touch the
// same account, so the final value is exact: money runs from 1.5 to 50.5.
TEST_P(AccountStoreTest, ConcurrentSavesAllLand) {
    constexpr int kPlayers = 8, kSaves = 50;
    std::vector<std::string> names;
    for (int i = 0; i < kPlayers; ++i) {
        names.push_back("P" + std::to_string(i));
        ASSERT_EQ(store_->CreateAccount(Sample(names.back() + "@x", names.back())),
                  CreateResult::Created);
    }
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kPlayers; ++i) {
        // The index is captured by value because the loop changes it while the threads run; names
        // is captured by reference and is not altered after this point.
        threads.emplace_back([&, i] {
            PlayerProgress p;
            for (int s = 1; s <= kSaves; ++s) {
                p.money = s + 0.5;
                if (store_->SaveProgress(names[i], p) != SaveResult::Saved) ++failures;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failures, 0);
    for (int i = 0; i < kPlayers; ++i)
        EXPECT_EQ(store_->FindByPlayerName(names[i]).account->progress.money, kSaves + 0.5);
}

TEST_P(AccountStoreTest, BatchesInOppositeOrdersNeitherDeadlockNorLoseASave) {
    constexpr int kPlayers = 10, kBatches = 100;
    for (int i = 0; i < kPlayers; ++i) {
        const std::string name = "P" + std::to_string(i);
        ASSERT_EQ(store_->CreateAccount(Sample(name + "@x", name)), CreateResult::Created);
    }
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([&, t] {
            for (int b = 0; b < kBatches; ++b) {
                std::vector<SaveItem> batch;
                for (int i = 0; i < kPlayers; ++i) {
                    // One thread walks P0 to P9 and the other P9 to P0. If rows were locked in
                    // batch order, each could end up holding a row the other is waiting for.
                    SaveItem item{"P" + std::to_string(t == 0 ? i : kPlayers - 1 - i), {}};
                    // The amount encodes its writer: batch 5 gives 10 from thread 0 and 11 from
                    // thread 1, so even and odd values tell the threads apart.
                    item.progress.money = b * 2 + t;
                    batch.push_back(item);
                }
                for (SaveResult r : store_->SaveProgressBatch(batch))
                    failed += r != SaveResult::Saved;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(failed, 0);
    for (int i = 0; i < kPlayers; ++i) {
        const double money =
            store_->FindByPlayerName("P" + std::to_string(i)).account->progress.money;
        // Each thread's batches land in order, so the last write to a player comes from the final
        // batch of one thread or the other: 99 * 2 gives 198 or 199. A smaller value would mean
        // that a final save was lost.
        EXPECT_TRUE(money == 2 * kBatches - 2 || money == 2 * kBatches - 1) << money;
    }
}

TEST_P(AccountStoreTest, ASaveTheDatabaseRefusesFailsAloneAndTheStoreGoesOn) {
    for (const char* name : {"Ann", "Boom", "Bo"})
        ASSERT_EQ(store_->CreateAccount(Sample(std::string(name) + "@x", name)),
                  CreateResult::Created);
    std::string error;
    ASSERT_TRUE(test::RefuseSavesOf(url_, "Boom", error)) << error;
    auto coins = [](double money) {
        PlayerProgress p;
        p.money = money;
        return p;
    };
    // The refused save sits in the middle, so saves both before and after it are shown to survive.
    // Ann's second save still overrides her first, leaving 3.
    EXPECT_EQ(store_->SaveProgressBatch(
                  {{"Ann", coins(1)}, {"Boom", coins(9)}, {"Bo", coins(2)}, {"Ann", coins(3)}}),
              (std::vector<SaveResult>{SaveResult::Saved, SaveResult::Failed, SaveResult::Saved,
                                       SaveResult::Saved}));
    EXPECT_EQ(store_->FindByPlayerName("Ann").account->progress.money, 3);
    EXPECT_EQ(store_->FindByPlayerName("Bo").account->progress.money, 2);
    // Still the 100 that Sample gave, so the refused save changed nothing.
    EXPECT_EQ(store_->FindByPlayerName("Boom").account->progress.money, 100);
    // Every connection serves on: saves, look-ups, sessions, registrations.
    for (int i = 0; i < 8; ++i) {
        // PostgreSQL rejects every command on a connection whose failed transaction was not rolled
        // back. Alternating good and refused saves would bring such a connection to light. Bo's
        // last amount is 10 + 7 = 17.
        EXPECT_EQ(store_->SaveProgress("Bo", coins(10 + i)), SaveResult::Saved);
        EXPECT_EQ(store_->SaveProgress("Boom", coins(9)), SaveResult::Failed);
        EXPECT_TRUE(store_->Ping());
    }
    EXPECT_EQ(store_->FindByPlayerName("Bo").account->progress.money, 17);
    EXPECT_EQ(store_->CreateAccount(Sample("cy@x", "Cy")), CreateResult::Created);
    EXPECT_TRUE(store_->PutSession(std::string(64, 'c'), "Cy", 1000, 100));
    EXPECT_EQ(store_->SaveProgressBatch({{"Cy", coins(5)}, {"Bo", coins(6)}}),
              (std::vector<SaveResult>{SaveResult::Saved, SaveResult::Saved}));
}

TEST_P(AccountStoreTest, ABusyDatabaseDelaysSavesWithoutFailingThem) {
    for (const char* name : {"Ann", "Bo"})
        ASSERT_EQ(store_->CreateAccount(Sample(std::string(name) + "@x", name)),
                  CreateResult::Created);
    test::HeldWriteLock lock(url_, "Ann");
    ASSERT_TRUE(lock.held());
    // The lock has to be released from a second thread, because this one is inside
    // SaveProgressBatch waiting for it.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        lock.Release();
    });
    PlayerProgress p;
    p.money = 42;
    // EXPECT, not ASSERT: returning early would destroy a thread that is still joinable, which
    // ends the process.
    EXPECT_EQ(store_->SaveProgressBatch({{"Ann", p}, {"Bo", p}}),
              (std::vector<SaveResult>{SaveResult::Saved, SaveResult::Saved}));
    release.join();
    EXPECT_EQ(store_->FindByPlayerName("Ann").account->progress.money, 42);
    EXPECT_EQ(store_->FindByPlayerName("Bo").account->progress.money, 42);
}

TEST_P(AccountStoreTest, TransactionsAbortedForADeadlockOrAConflictAreRunAgain) {
    if (GetParam() != "postgresql") GTEST_SKIP() << "SQLite has one writer and aborts nothing";
    for (const char* name : {"Ann", "Bo"})
        ASSERT_EQ(store_->CreateAccount(Sample(std::string(name) + "@x", name)),
                  CreateResult::Created);
    // The first updates after each reset of the sequence are aborted as a deadlock would be.
    std::string error;
    // A sequence does the counting because nextval is not undone by a rollback, so each aborted
    // try still moves it on. A save that draws 1 and then 2 is aborted twice, and the third try
    // draws 3 and goes through. A counter kept in a table would be rolled back with the try and
    // never advance.
    ASSERT_TRUE(test::RunSql(url_,
                             "CREATE SEQUENCE aborts; "
                             "CREATE FUNCTION abort_some() RETURNS trigger LANGUAGE plpgsql AS $$ "
                             "BEGIN IF nextval('aborts') <= 2 THEN RAISE EXCEPTION 'simulated' "
                             "USING ERRCODE = 'deadlock_detected'; END IF; RETURN NEW; END $$; "
                             "CREATE TRIGGER abort_some BEFORE UPDATE ON accounts FOR EACH ROW "
                             "EXECUTE FUNCTION abort_some();",
                             error))
        << error;
    PlayerProgress p;
    p.money = 10;
    EXPECT_EQ(store_->SaveProgressBatch({{"Ann", p}, {"Bo", p}}),
              (std::vector<SaveResult>{SaveResult::Saved, SaveResult::Saved}));
    EXPECT_EQ(store_->FindByPlayerName("Bo").account->progress.money, 10);
    // With false as the last argument the next nextval returns 1 itself, so the single save below
    // meets two aborts just as the batch did.
    ASSERT_TRUE(test::RunSql(url_, "SELECT setval('aborts', 1, false)", error)) << error;
    p.money = 20;
    EXPECT_EQ(store_->SaveProgress("Ann", p), SaveResult::Saved);
    EXPECT_EQ(store_->FindByPlayerName("Ann").account->progress.money, 20);
    // Aborted every time: failed after a few tries, and the connections are clean after.
    ASSERT_TRUE(
        test::RunSql(url_, "ALTER SEQUENCE aborts MINVALUE -1000000000 INCREMENT -1", error))
        << error;
    p.money = 30;
    EXPECT_EQ(store_->SaveProgress("Ann", p), SaveResult::Failed);
    // Each item gets its own Failed, so the result still has one entry per save when nothing was
    // written.
    EXPECT_EQ(store_->SaveProgressBatch({{"Ann", p}, {"Bo", p}}),
              (std::vector<SaveResult>{SaveResult::Failed, SaveResult::Failed}));
    ASSERT_TRUE(test::RunSql(url_, "DROP TRIGGER abort_some ON accounts", error)) << error;
    for (int i = 0; i < 8; ++i) {
        // The same progress that was just refused now goes through, round after round, so no
        // connection was left in a failed transaction.
        EXPECT_EQ(store_->SaveProgressBatch({{"Ann", p}, {"Bo", p}}),
                  (std::vector<SaveResult>{SaveResult::Saved, SaveResult::Saved}));
        EXPECT_TRUE(store_->Ping());
    }
    EXPECT_EQ(store_->FindByPlayerName("Ann").account->progress.money, 30);
}

TEST_P(AccountStoreTest, SavesGoOnWhenTheDatabaseDropsEveryConnection) {
    if (GetParam() != "postgresql") GTEST_SKIP() << "SQLite has no connections to drop";
    for (const char* name : {"Ann", "Bo"})
        ASSERT_EQ(store_->CreateAccount(Sample(std::string(name) + "@x", name)),
                  CreateResult::Created);
    std::string error;
    // Ends every session on this test's database except the one running the query, which must
    // survive to report its result. The store is not told and finds out only when it next uses a
    // connection.
    ASSERT_TRUE(test::RunSql(url_,
                             "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE "
                             "datname = current_database() AND pid <> pg_backend_pid()",
                             error))
        << error;
    // Each save and look-up finds its connection gone, replaces it and runs again.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(store_->Ping()) << i;
        EXPECT_TRUE(store_->FindByPlayerName("Ann").account) << i;
    }
    PlayerProgress p;
    for (int i = 0; i < 8; ++i) {
        // The amount changes each round, so the final 7 proves that the last batch was written and
        // not merely reported as saved.
        p.money = i;
        EXPECT_EQ(store_->SaveProgressBatch({{"Ann", p}, {"Bo", p}}),
                  (std::vector<SaveResult>{SaveResult::Saved, SaveResult::Saved}))
            << i;
        EXPECT_EQ(store_->SaveProgress("Ann", p), SaveResult::Saved) << i;
    }
    EXPECT_TRUE(store_->Ping());
    EXPECT_EQ(store_->FindByPlayerName("Bo").account->progress.money, 7);
}

// The clock is passed in as plain numbers, so expiry is tested without waiting. Valid at 999 and
// gone at 1001, the session brackets its expiry of 1000.
TEST_P(AccountStoreTest, SessionsLiveUntilTheyExpire) {
    const std::string hash(64, 'a'), other(64, 'b');
    ASSERT_TRUE(store_->PutSession(hash, "Ann", /*expiresAt=*/1000, /*now=*/100));
    EXPECT_EQ(store_->FindSession(hash, 999).playerName, "Ann");
    EXPECT_FALSE(store_->FindSession(other, 999).playerName);
    EXPECT_FALSE(store_->FindSession(hash, 1001).playerName) << "expired";
    ASSERT_TRUE(store_->PutSession(hash, "Ann", 5000, 1001)) << "renewing replaces the expiry";
    EXPECT_EQ(store_->FindSession(hash, 4000).playerName, "Ann");
    // At 6000 Ann's renewed session, which ran to 5000, is out of date, so storing Bo's session is
    // what removes it.
    ASSERT_TRUE(store_->PutSession(other, "Bo", 7000, 6000)) << "and purges the expired";
    // Asked at time 0, an expiry of 5000 would still lie ahead, so an empty answer can only mean
    // that the row was deleted.
    EXPECT_FALSE(store_->FindSession(hash, 0).playerName) << "gone, not just expired";
    store_.reset();
    EXPECT_EQ(Open()->FindSession(other, 6500).playerName, "Bo") << "sessions survive a restart";
}

// The parameter doubles as the test name's suffix, so results read as ".../sqlite" and
// ".../postgresql". gtest accepts only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Databases, AccountStoreTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// Needs no fixture, as no database is ever opened. The cases are a URL without a path, a file in a
// missing directory, which SQLite will not create, and a server address that does not answer;
// connect_timeout keeps that last attempt to about two seconds.
TEST(OpenAccountStore, RefusesWhatItCannotOpen) {
    Log log;
    EXPECT_FALSE(OpenAccountStore("sqlite:", log, 1));
    EXPECT_FALSE(OpenAccountStore("sqlite:/nonexistent-dir/x/y.sqlite3", log, 1));
    EXPECT_FALSE(
        OpenAccountStore("postgresql://nobody@127.0.0.1:1/none?connect_timeout=2", log, 1));
}

}  // namespace
}  // namespace orv
