// orvane-backend as a process: graceful stop on SIGTERM, and a kill -9 in the middle of a
// stream of saves that loses none of the saves it acknowledged.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "ChildProcess.hpp"
#include "PostgresCluster.hpp"
#include "TempDir.hpp"

// Starts the real backend executable as a child process and judges it by its exit status, its log
// and its HTTP answers. BackendProcess learns the port by reading the log and reaps the child; the
// parameterised tests run it against SQLite and PostgreSQL. In the crash test, client threads save
// until the process is killed, then a second process opens the same database and its data is
// compared with what the first one acknowledged. The command-line tests at the end use
// ChildProcess instead and check exit codes and exact output.
extern char** environ;

namespace orv {
namespace {

using namespace std::chrono_literals;

// One run of the executable, its stderr in a file.
class BackendProcess {
public:
    // Port 0 lets the system pick a free port, so runs do not collide; the real number comes back
    // through the log. The high --auth-rate leaves room for the sign-ups and logins a test makes
    // from one address.
    BackendProcess(const std::string& db, const std::filesystem::path& logFile)
        : logFile_(logFile) {
        std::vector<std::string> args = {ORVANE_BACKEND_EXE, "--listen", "127.0.0.1:0", "--db", db,
                                         "--threads",        "4",        "--auth-rate", "1000"};
        // argv points into the strings of args, which must stay alive and unchanged until
        // posix_spawn returns. The closing null pointer marks the end of the list for the new
        // process.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Descriptor 2 of the child becomes the log file. Append mode creates it when absent and
        // keeps what it already holds.
        posix_spawn_file_actions_addopen(&actions, 2, logFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The log names the port once the server listens.
        const std::string listening = "listening on http://127.0.0.1:";
        // Polls for up to 600 * 50 ms = 30 seconds. A failed spawn leaves pid_ at -1 and skips the
        // loop; in that case, and when the line never appears, port_ stays 0, which callers must
        // check before they connect.
        for (int i = 0; i < 600 && pid_ > 0 && port_ == 0; ++i) {
            std::this_thread::sleep_for(50ms);
            const std::string text = Log();
            const size_t at = text.find(listening);
            if (at != std::string::npos) port_ = std::atoi(text.c_str() + at + listening.size());
        }
    }
    // Covers tests that leave early on a failed assertion: the child is killed and reaped so that
    // it does not outlive the object. After Signal() there is nothing left to do here.
    ~BackendProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    int port() const { return port_; }
    std::string Log() const {
        std::ifstream in(logFile_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    /// Sends `signal` and waits; returns the exit status (or -signal when killed by one).
    int Signal(int signal) {
        kill(pid_, signal);
        int status = 0;
        waitpid(pid_, &status, 0);
        // The child has been reaped and the system may give its number to another process, so the
        // destructor must not signal it again.
        pid_ = -1;
        // A normal exit with status 0 gives 0, while death by SIGKILL gives -9, so the two kinds
        // of ending cannot be confused.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

private:
    std::filesystem::path logFile_;
    pid_t pid_ = -1;
    int port_ = 0;
};

// Keeps the name=value part in front of the first semicolon, which is what a client sends back;
// the attributes are cut off. A failed request or a missing header gives an empty string.
std::string Cookie(const httplib::Result& r) {
    const std::string c = r ? r->get_header_value("Set-Cookie") : "";
    return c.substr(0, c.find(';'));
}

class BackendProcessTest : public ::testing::TestWithParam<std::string> {
protected:
    static void SetUpTestSuite() {
        std::string reason;
        // One cluster serves the whole suite, for both parameters. release() hands ownership to
        // the static pointer, so TearDownTestSuite has to delete it.
        cluster_ = test::PostgresCluster::Start(reason).release();
    }
    static void TearDownTestSuite() {
        delete cluster_;
        cluster_ = nullptr;
    }
    void SetUp() override {
        if (GetParam() == "postgresql") {
            ORV_REQUIRE_POSTGRES(cluster_);
            db_ = cluster_->CreateDatabase("crash_test");
            ASSERT_FALSE(db_.empty());
        } else {
            // The file sits in this test's own temporary directory, so tests start from an empty
            // database, while the processes started within one test share it through db_.
            db_ = "sqlite:" + (dir_.path() / "backend.sqlite3").string();
        }
    }
    static inline test::PostgresCluster* cluster_ = nullptr;
    test::TempDir dir_;
    std::string db_;
};

TEST_P(BackendProcessTest, StopsGracefullyOnSigterm) {
    BackendProcess p(db_, dir_.path() / "backend.log");
    ASSERT_GT(p.port(), 0) << p.Log();
    httplib::Client c("127.0.0.1", p.port());
    ASSERT_EQ(c.Get("/healthz")->status, 200);
    EXPECT_EQ(p.Signal(SIGTERM), 0);
    const std::string log = p.Log();
    EXPECT_NE(log.find("received SIGTERM, shutting down"), std::string::npos) << log;
    EXPECT_NE(log.find("backend stopped"), std::string::npos) << log;
    // Lines carry a UTC timestamp.
    ASSERT_GE(log.size(), 25u);
    // The checks fit a first line such as 2030-01-02T03:04:05.678Z: the T is at index 10 and,
    // after three digits of milliseconds, the Z is at index 23.
    EXPECT_EQ(log.substr(0, 2), "20");
    EXPECT_EQ(log[10], 'T');
    EXPECT_EQ(log[23], 'Z');
}

TEST_P(BackendProcessTest, KillNineLosesNoAcknowledgedSave) {
    constexpr int kPlayers = 4;
    std::vector<std::string> cookies(kPlayers);
    // sent[i] is set before a request goes out and acked[i] after its 200 arrives. Once a stream
    // has ended, acked <= sent holds and they differ by at most one, the save that was in flight.
    // They are atomic because the stream threads write them.
    std::vector<std::atomic<int>> acked(kPlayers), sent(kPlayers);
    {
        BackendProcess p(db_, dir_.path() / "first.log");
        ASSERT_GT(p.port(), 0) << p.Log();
        httplib::Client c("127.0.0.1", p.port());
        for (int i = 0; i < kPlayers; ++i) {
            const std::string n = std::to_string(i);
            auto reg = c.Post("/Orvane/CreateNewUser.php",
                              "EmailPost=p" + n + "%40x&PasswordPost=pw&playernamePost=P" + n +
                                  "&dateofbirthPost=",
                              "application/x-www-form-urlencoded");
            ASSERT_TRUE(reg);
            ASSERT_EQ(reg->body, "New User created successfully");
            // The cookies are collected before the kill and kept outside this block, because the
            // restarted process is asked to honour the same sessions.
            cookies[i] =
                Cookie(c.Post("/Orvane/checkpass.php", "EmailPost=p" + n + "%40x&PasswordPost=pw",
                              "application/x-www-form-urlencoded"));
            ASSERT_FALSE(cookies[i].empty());
        }
        std::atomic<int> total{0};
        std::vector<std::thread> streams;
        for (int i = 0; i < kPlayers; ++i) {
            streams.emplace_back([&, i] {
                httplib::Client s("127.0.0.1", p.port());
                s.set_keep_alive(true);
                const httplib::Headers h = {{"Cookie", cookies[i]}};
                // The loop has no limit of its own. It ends when a request fails, which the kill
                // below brings about.
                for (int v = 1;; ++v) {
                    sent[i] = v;
                    // The amount encodes the save number: save 7 sends 7.5, so the money read back
                    // later tells which save survived.
                    const std::string body =
                        "choosechar=0&SLVL=1&money=" + std::to_string(v) +
                        ".5&LASERLVL=0&MAXHPLVL=0&SPEEDLVL=0&LASERSPEEDLVL=0&DAMAGELVL=0"
                        "&ENERGYLVL=0&PNPost=P" +
                        std::to_string(i) + "&RELODINGLVL=0&AllShipBuyChecker=";
                    auto r = s.Post("/Orvane/SaveData.php", h, body,
                                    "application/x-www-form-urlencoded");
                    if (!r || r->status != 200) return;
                    acked[i] = v;
                    ++total;
                }
            });
        }
        // Waits for 300 acknowledged saves but no longer than 400 * 10 ms = 4 seconds, so that a
        // slow database still gets its crash.
        for (int i = 0; i < 400 && total < 300; ++i) std::this_thread::sleep_for(10ms);
        // SIGKILL cannot be caught, so no shutdown code can flush anything. Signal() also waits
        // for the death, so the old process is gone before the next one opens the database.
        EXPECT_EQ(p.Signal(SIGKILL), -SIGKILL);
        // The threads use locals of this block by reference and must end before it does. After the
        // join the counters are final.
        for (auto& t : streams) t.join();
        // With no acknowledged save the comparison below would prove nothing.
        ASSERT_GE(total, 1);
    }
    BackendProcess again(db_, dir_.path() / "second.log");
    ASSERT_GT(again.port(), 0) << again.Log();
    httplib::Client c("127.0.0.1", again.port());
    for (int i = 0; i < kPlayers; ++i) {
        auto r = c.Post("/Orvane/checkpass.php",
                        "EmailPost=p" + std::to_string(i) + "%40x&PasswordPost=pw",
                        "application/x-www-form-urlencoded");
        ASSERT_TRUE(r);
        const double money = nlohmann::json::parse(r->body)["money"];
        // If save 41 was acknowledged and 42 was in flight, both 41.5 and 42.5 are right, since
        // the kill may fall before or after the commit of 42. 40.5 would be a lost save, and 43.5
        // one that was never sent.
        EXPECT_GE(money, acked[i] + 0.5) << "player " << i << " lost an acknowledged save";
        EXPECT_LE(money, sent[i] + 0.5);
        // The session from before the crash still authorises saves.
        auto saved =
            c.Post("/Orvane/SaveData.php", {{"Cookie", cookies[i]}},
                   "choosechar=0&SLVL=1&money=1&LASERLVL=0&MAXHPLVL=0&SPEEDLVL=0&LASERSPEEDLVL=0"
                   "&DAMAGELVL=0&ENERGYLVL=0&PNPost=P" +
                       std::to_string(i) + "&RELODINGLVL=0&AllShipBuyChecker=",
                   "application/x-www-form-urlencoded");
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->status, 200);
    }
}

TEST_P(BackendProcessTest, SigtermAtAnyMomentFromStartToServingExitsPromptly) {
    // The fixed seed gives the same series of delays, from 0 to 399 ms, each time the test runs.
    // The 16 runs share one database, so later ones also start on whatever an interrupted start
    // left behind.
    std::mt19937 random(11);
    for (int run = 0; run < 16; ++run) {
        test::ChildProcess p;
        ASSERT_TRUE(p.Start(
            {ORVANE_BACKEND_EXE, "--listen", "127.0.0.1:0", "--db", db_, "--threads", "4"}));
        // From the first instant of start-up to well into serving.
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 400));
        p.Signal(SIGTERM);
        const int code = p.Wait(5);
        // 0, or killed by the signal when it came before main() could take it.
        EXPECT_TRUE(code == 0 || code == 128 + SIGTERM) << "run " << run << ": " << code << "\n"
                                                        << p.output();
        if (code == -1) p.Signal(SIGKILL);
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, BackendProcessTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// Runs orvane-backend with `args` to its exit; its code and output.
std::pair<int, std::string> RunBackend(std::vector<std::string> args, double seconds = 10) {
    // The executable goes first, as argv[0]. The vector is taken by value, so the caller's list
    // stays as it was.
    args.insert(args.begin(), ORVANE_BACKEND_EXE);
    test::ChildProcess p;
    if (!p.Start(args)) return {-1, "cannot start"};
    const int code = p.Wait(seconds);
    if (code == -1) p.Signal(SIGKILL);
    return {code, p.output()};
}

TEST(BackendCommandLine, ASecondBackendOnTheSamePortFailsWithOneClearLine) {
    test::TempDir dir;
    test::ChildProcess first;
    ASSERT_TRUE(first.Start({ORVANE_BACKEND_EXE, "--listen", "127.0.0.1:0", "--db",
                             "sqlite:" + (dir.path() / "one.sqlite3").string()}));
    // The port is known once this line has been printed, and the second backend must not start
    // before the first one holds it.
    ASSERT_TRUE(first.ReadFor(30, "listening on http://127.0.0.1:"));
    const std::string& out = first.output();
    const std::string marker = "listening on http://127.0.0.1:";
    const int port = std::atoi(out.c_str() + out.find(marker) + marker.size());
    ASSERT_GT(port, 0);
    const std::string where = "127.0.0.1:" + std::to_string(port);
    // The second backend gets its own database file, so the port is the one thing the two can
    // clash over.
    auto [code, output] =
        RunBackend({"--listen", where, "--db", "sqlite:" + (dir.path() / "two.sqlite3").string()});
    // Code 1 means that the start failed; mistakes on the command line give 2, as the next test
    // checks.
    EXPECT_EQ(code, 1);
    EXPECT_NE(
        output.find("backend not started: cannot listen on " + where + ": Address already in use"),
        std::string::npos)
        << output;
    // The failed attempt must leave the first backend serving.
    httplib::Client c("127.0.0.1", port);
    EXPECT_EQ(c.Get("/healthz")->status, 200);
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(5), 0);
}

TEST(BackendCommandLine, OperatorMistakesGetOneLineEach) {
    test::TempDir dir;
    const struct {
        std::vector<std::string> args;
        const char* line;
    } cases[] = {
        {{"--bogus"}, "orvane-backend: unknown option --bogus (see --help)\n"},
        {{"--bogus=1"}, "orvane-backend: unknown option --bogus (see --help)\n"},
        {{"--db", "mysql://x"},
         "orvane-backend: --db: unsupported database scheme mysql:// (use sqlite:PATH or "
         "postgresql://...) (see --help)\n"},
    };
    for (const auto& c : cases) {
        auto [code, output] = RunBackend(c.args);
        EXPECT_EQ(code, 2) << c.args[0];
        // The whole output is compared, not searched, so an extra log line or a usage text would
        // fail the case.
        EXPECT_EQ(output, c.line);
    }
    // Without --db the database lives in the data directory, not the working directory.
    test::ChildProcess p;
    // The child inherits the environment as it is when spawned, so the variable is set just around
    // Start() and taken away again for the tests that follow.
    setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    ASSERT_TRUE(p.Start({ORVANE_BACKEND_EXE, "--listen", "127.0.0.1:0"}));
    unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(p.ReadFor(30, "listening on")) << p.output();
    const auto db = dir.path() / "orvane-backend" / "backend.sqlite3";
    EXPECT_NE(p.output().find("database sqlite:" + db.string()), std::string::npos) << p.output();
    EXPECT_TRUE(std::filesystem::exists(db));
    p.Signal(SIGTERM);
    EXPECT_EQ(p.Wait(5), 0);
}

}  // namespace
}  // namespace orv
