// Progress saves of the same players from several clients at once, over real HTTP, on SQLite
// and on a real PostgreSQL server: nothing acknowledged is lost, each player ends with one of
// its last acknowledged saves, a save the database refuses fails alone, and the server goes
// on serving.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "BackendFixture.hpp"
#include "DatabaseSql.hpp"
#include "PostgresCluster.hpp"
#include "backend/AccountStore.hpp"

namespace orv {
namespace {

using test::BackendFixture;

std::string SaveBody(const std::string& player, double money) {
    char coins[32];
    std::snprintf(coins, sizeof coins, "%.0f", money);
    return std::string("choosechar=1&SLVL=20&money=") + coins +
           "&LASERLVL=1&MAXHPLVL=2&SPEEDLVL=3&LASERSPEEDLVL=4&DAMAGELVL=5&ENERGYLVL=6&PNPost=" +
           player + "&RELODINGLVL=7&AllShipBuyChecker=0-1-1*";
}

class SaveConcurrency : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        std::string reason;
        cluster_ = test::PostgresCluster::Start(reason).release();
    }
    static void TearDownTestSuite() {
        delete cluster_;
        cluster_ = nullptr;
    }

    void SetUp() override {
        BackendConfig config;
        if (GetParam() == "postgresql") {
            ORV_REQUIRE_POSTGRES(cluster_);
            config.database = cluster_->CreateDatabase("save_concurrency");
            ASSERT_FALSE(config.database.empty());
        } else {
            config.database = "sqlite:" + (dir_.path() / "saves.sqlite3").string();
        }
        url_ = config.database;
        config.authBurst = 1000;
        config.loginAttemptBurst = 1000;
        backend_ = std::make_unique<BackendFixture>(config);
        ASSERT_TRUE(backend_->started());
    }

    /// Registers and logs in `name`; its session cookie.
    std::string Player(const std::string& name) {
        EXPECT_EQ(backend_->Register(name + "%40x.org", "pw", name),
                  "New User created successfully");
        return backend_->Login(name + "%40x.org", "pw");
    }

    static inline test::PostgresCluster* cluster_ = nullptr;
    test::TempDir dir_;
    std::string url_;
    std::unique_ptr<BackendFixture> backend_;
};

TEST_P(SaveConcurrency, TwoClientsSavingTheSamePlayersInOppositeOrdersLoseNothing) {
    constexpr int kPlayers = 12, kRounds = 50, kWorkers = 4, kClients = 2;
    std::vector<std::string> names, cookies;
    for (int p = 0; p < kPlayers; ++p) {
        names.push_back("P" + std::to_string(p));
        cookies.push_back(Player(names.back()));
        ASSERT_FALSE(cookies.back().empty());
    }
    // A player whose every save the database refuses, saved in among the others: the batches
    // it lands in must still store (and acknowledge) everyone else's.
    const std::string boomCookie = Player("Boom");
    std::string error;
    ASSERT_TRUE(test::RefuseSavesOf(url_, "Boom", error)) << error;

    // A save's coins name its client and round: money = round * 2 + client.
    auto decode = [](double money) {
        const auto m = static_cast<long>(money);
        return std::pair<int, long>{static_cast<int>(m % 2), m / 2};
    };
    // Each client saves every player once a round, client 0 from the first player up and
    // client 1 from the last down, kWorkers saves in flight; one save of a player at a time
    // per client, so that its last acknowledged save is well defined.
    std::array<std::array<std::mutex, kPlayers>, kClients> turn;
    std::array<std::array<std::atomic<long>, kPlayers>, kClients> acked{};
    for (auto& client : acked)
        for (auto& a : client) a = -1;
    std::atomic<int> failed{0}, stale{0}, boomAnswers{0}, boomRefused{0};
    std::array<std::atomic<int>, kClients> next{};
    std::atomic<bool> done{false};
    std::vector<std::thread> threads;
    for (int client = 0; client < kClients; ++client) {
        for (int w = 0; w < kWorkers; ++w) {
            threads.emplace_back([&, client] {
                httplib::Client http("127.0.0.1", backend_->server().port());
                http.set_keep_alive(true);
                for (int item; (item = next[client]++) < kPlayers * kRounds;) {
                    const long round = item / kPlayers;
                    const int p = client == 0 ? item % kPlayers : kPlayers - 1 - item % kPlayers;
                    std::lock_guard mine(turn[client][p]);
                    httplib::Headers headers{{"Cookie", cookies[p]}};
                    auto r = http.Post("/Orvane/SaveData.php", headers,
                                       SaveBody(names[p], static_cast<double>(round * 2 + client)),
                                       "application/x-www-form-urlencoded");
                    if (!r || r->status != 200) {
                        ++failed;
                        continue;
                    }
                    acked[client][p] = round;
                    // Read back: never older than what either client has had acknowledged.
                    const long before[kClients] = {acked[0][p], acked[1][p]};
                    auto found = backend_->server().store()->FindByPlayerName(names[p]);
                    if (!found.account) {
                        ++stale;
                        continue;
                    }
                    const auto [who, when] = decode(found.account->progress.money);
                    if (when < before[who] || (who == client && when != round)) ++stale;
                }
            });
        }
    }
    threads.emplace_back([&] {
        httplib::Client http("127.0.0.1", backend_->server().port());
        httplib::Headers headers{{"Cookie", boomCookie}};
        while (!done || boomAnswers < 20) {
            auto r = http.Post("/Orvane/SaveData.php", headers, SaveBody("Boom", 5),
                               "application/x-www-form-urlencoded");
            ++boomAnswers;
            if (r && r->status == 500) ++boomRefused;
        }
    });
    for (int t = 0; t < kClients * kWorkers; ++t) threads[static_cast<size_t>(t)].join();
    done = true;
    threads.back().join();

    EXPECT_EQ(failed, 0) << "every save of an ordinary player is acknowledged";
    EXPECT_EQ(stale, 0) << "every acknowledged save is read back, none overtaken by an older one";
    EXPECT_EQ(boomRefused, boomAnswers) << "the refused player's saves fail, every one";
    for (int p = 0; p < kPlayers; ++p) {
        auto found = backend_->server().store()->FindByPlayerName(names[p]);
        ASSERT_TRUE(found.account);
        const auto [who, when] = decode(found.account->progress.money);
        EXPECT_EQ(when, kRounds - 1) << names[p] << " holds the last save of client " << who;
    }

    // And the server serves as before: a login with what was saved, a save, a health check.
    std::string body;
    ASSERT_FALSE(backend_->Login("p3%40x.org", "pw", &body).empty());
    EXPECT_EQ(nlohmann::json::parse(body)["money"].get<double>(),
              backend_->server().store()->FindByPlayerName("P3").account->progress.money);
    auto saved = backend_->Post("/Orvane/SaveData.php", SaveBody("P3", 777), cookies[3]);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200);
    EXPECT_EQ(backend_->server().store()->FindByPlayerName("P3").account->progress.money, 777);
    EXPECT_EQ(backend_->Get("/healthz")->status, 200);
}

INSTANTIATE_TEST_SUITE_P(Databases, SaveConcurrency, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace orv
