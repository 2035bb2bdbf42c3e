// Two orvane-backend processes over one PostgreSQL, behind nginx as a load balancer: a session
// made on one replica serves the other, limits hold across both, speech posted to one is
// fetched from the other, and a kill -9 of a replica under a stream of saves loses no save
// that was acknowledged.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "ChildProcess.hpp"
#include "PostgresCluster.hpp"
#include "TempDir.hpp"

// POSIX leaves it to the program to declare this; posix_spawn gets it so that children inherit the
// environment.
extern char** environ;

namespace orv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* kNginx = "/usr/sbin/nginx";

// A file that does not exist yet reads as an empty string, so callers can poll a log before the
// child has created it.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A child whose stdout and stderr go to a file (a busy backend logs every request).
class LoggedProcess {
public:
    // `args` is taken by value because argv points into its strings, which must live until
    // posix_spawn returns. The first one must be a path to the program: posix_spawn does not
    // search PATH.
    LoggedProcess(std::vector<std::string> args, fs::path logFile) : logFile_(std::move(logFile)) {
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child performs these actions in order: descriptor 1 is opened on the log first, and
        // only then copied to 2, so both streams share one file and one offset.
        posix_spawn_file_actions_addopen(&actions, 1, logFile_.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~LoggedProcess() { Kill(SIGKILL); }
    // A copy would signal and reap the same pid a second time.
    LoggedProcess(const LoggedProcess&) = delete;
    LoggedProcess& operator=(const LoggedProcess&) = delete;

    std::string Log() const { return ReadAll(logFile_); }
    // This stays true until Kill is called, even if the child has exited by itself, because
    // nothing else reaps it.
    bool running() const { return pid_ > 0; }
    /// Sends `signal` and reaps the process.
    void Kill(int signal) {
        // Makes a second Kill harmless, such as the destructor's after an explicit one. Once
        // reaped, the pid may belong to another process, so it is forgotten below.
        if (pid_ <= 0) return;
        kill(pid_, signal);
        // Blocks until the child has exited, so after Kill returns its port and files are no
        // longer in use by it.
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    fs::path logFile_;
    pid_t pid_ = -1;
};

// One backend replica; its port read from its log.
class Replica {
public:
    // Port 0 lets the system choose a free port, which the constructor then learns from the log.
    // It waits up to 12 seconds (600 polls of 20 ms); port() stays 0 if the line never appears,
    // and the caller must check that.
    Replica(const std::string& db, const fs::path& logFile)
        : process_({ORVANE_BACKEND_EXE, "--listen", "127.0.0.1:0", "--db", db, "--threads", "4",
                    "--auth-rate", "1000", "--trusted-proxy", "127.0.0.1"},
                   logFile) {
        const std::string listening = "listening on http://127.0.0.1:";
        for (int i = 0; i < 600 && process_.running() && port_ == 0; ++i) {
            std::this_thread::sleep_for(20ms);
            const std::string text = process_.Log();
            // atoi stops at the first character that is not a digit, so whatever follows the port
            // in the log does no harm.
            if (const size_t at = text.find(listening); at != std::string::npos)
                port_ = std::atoi(text.c_str() + at + listening.size());
        }
    }
    int port() const { return port_; }
    std::string Log() const { return process_.Log(); }
    void KillNine() { process_.Kill(SIGKILL); }

private:
    LoggedProcess process_;
    int port_ = 0;
};

// Any HTTP answer counts, whatever its status; only a failed connection or exchange gives false.
// The connection timeout is 200,000 microseconds, or 0.2 seconds.
bool Accepts(int port) {
    httplib::Client c("127.0.0.1", port);
    c.set_connection_timeout(0, 200000);
    return static_cast<bool>(c.Get("/healthz"));
}

// nginx in front of the replicas, run as this user from a prefix in a temporary directory.
class LoadBalancer {
public:
    // Writes the configuration, starts nginx and waits up to about 5 seconds for an answer. A
    // failure is not reported here, so the caller must try the port again itself.
    LoadBalancer(const fs::path& dir, const std::vector<int>& upstreams) {
        // The configuration has to name the port, so it is picked before nginx starts.
        port_ = test::FreeLoopbackPort(SOCK_STREAM);
        std::ofstream conf(dir / "nginx.conf");
        // As root, nginx would hand its workers to "nobody"; they then could not use the
        // temporary directory.
        if (geteuid() == 0) conf << "user root;\n";
        // With the daemon off, nginx stays the very process that was spawned, so its pid is the
        // right one to signal and reap.
        conf << "daemon off;\nworker_processes 1;\npid " << (dir / "nginx.pid").string()
             << ";\nerror_log " << (dir / "error.log").string() << " warn;\n"
             << "events { worker_connections 512; }\nhttp {\n  access_log off;\n";
        // nginx creates these directories at startup, and its built-in locations may be closed to
        // an ordinary user.
        for (const char* temp : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
            conf << "  " << temp << "_temp_path " << (dir / temp).string() << ";\n";
        conf << "  upstream backends {\n";
        // One failed attempt takes a replica out of rotation for 10 seconds, so after a kill the
        // load soon goes to the survivor.
        for (int p : upstreams)
            conf << "    server 127.0.0.1:" << p << " max_fails=1 fail_timeout=10s;\n";
        // Reusing connections to the replicas needs HTTP/1.1 and an empty Connection header. A
        // refused connection is passed on to the other replica, but nginx does not by default
        // repeat a POST it has already sent, so a save in flight at the kill can fail.
        conf << "    keepalive 32;\n  }\n"
             << "  server {\n    listen 127.0.0.1:" << port_ << ";\n    location / {\n"
             << "      proxy_pass http://backends;\n      proxy_http_version 1.1;\n"
             << "      proxy_set_header Connection \"\";\n"
             << "      proxy_set_header X-Forwarded-For $proxy_add_x_forwarded_for;\n"
             << "      proxy_connect_timeout 1s;\n      proxy_next_upstream error timeout;\n"
             << "    }\n  }\n}\n";
        // Flushes the text to disk; nginx could otherwise read a partial configuration.
        conf.close();
        process_ = std::make_unique<LoggedProcess>(
            std::vector<std::string>{kNginx, "-p", dir.string(), "-c",
                                     (dir / "nginx.conf").string(), "-e",
                                     (dir / "error.log").string()},
            dir / "nginx.out");
        for (int i = 0; i < 250 && !Accepts(port_); ++i) std::this_thread::sleep_for(20ms);
        errorLog_ = dir / "error.log";
    }
    ~LoadBalancer() {
        // SIGTERM lets the master process stop its worker. SIGKILL, which the LoggedProcess
        // destructor would send, could leave the worker behind.
        if (process_) process_->Kill(SIGTERM);
    }
    int port() const { return port_; }
    std::string Log() const { return ReadAll(errorLog_); }

private:
    std::unique_ptr<LoggedProcess> process_;
    fs::path errorLog_;
    int port_ = 0;
};

// Keeps the name=value part and drops the attributes: "s=1; Path=/" gives "s=1". Without a
// semicolon the whole header is kept, and a failed request gives an empty string.
std::string Cookie(const httplib::Result& r) {
    const std::string c = r ? r->get_header_value("Set-Cookie") : "";
    return c.substr(0, c.find(';'));
}

// The body is sent as it stands, so callers must percent-encode the values themselves.
httplib::Result PostForm(int port, const std::string& path, const std::string& body,
                         const std::string& cookie = {}) {
    httplib::Client c("127.0.0.1", port);
    httplib::Headers h;
    if (!cookie.empty()) h.emplace("Cookie", cookie);
    return c.Post(path.c_str(), h, body, "application/x-www-form-urlencoded");
}

// The stream prints six significant digits, so 1234.5 and whole numbers below a million arrive
// exactly. The load test relies on this when it uses money as a counter.
std::string SaveBody(const std::string& player, double money) {
    std::ostringstream s;
    s << "choosechar=2&SLVL=40&money=" << money
      << "&LASERLVL=1&MAXHPLVL=2&SPEEDLVL=3&LASERSPEEDLVL=4&DAMAGELVL=5&ENERGYLVL=6&PNPost="
      << player << "&RELODINGLVL=7&AllShipBuyChecker=";
    return s.str();
}

// The database server is shared by the suite, while the database, both replicas and nginx are made
// anew for each test.
class ScaleOut : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string reason;
        // Null when the server could not start; SetUp then skips or fails each test. The raw
        // pointer is owned by the suite and deleted in TearDownTestSuite.
        cluster_ = test::PostgresCluster::Start(reason).release();
    }
    static void TearDownTestSuite() {
        delete cluster_;
        cluster_ = nullptr;
    }
    void SetUp() override {
        // The macro returns from SetUp when there is no cluster, so nothing below touches a null
        // pointer.
        ORV_REQUIRE_POSTGRES(cluster_);
        if (!fs::exists(kNginx)) {
            if (test::PostgresCluster::Required())
                GTEST_FAIL() << "nginx is required here (CI=true) but " << kNginx << " is absent";
            GTEST_SKIP() << "nginx not installed (" << kNginx << "): scripts/bootstrap --test";
        }
        // The name is the same each time; CreateDatabase drops the previous test's database, whose
        // replicas have gone with their fixture.
        db_ = cluster_->CreateDatabase("scale_out");
        ASSERT_FALSE(db_.empty());
        for (int i = 0; i < 2; ++i) {
            replicas_.push_back(std::make_unique<Replica>(
                db_, dir_.path() / ("replica" + std::to_string(i) + ".log")));
            ASSERT_GT(replicas_.back()->port(), 0) << replicas_.back()->Log();
        }
        // nginx comes last because its configuration lists the ports of both replicas.
        lb_ = std::make_unique<LoadBalancer>(
            dir_.path(), std::vector<int>{replicas_[0]->port(), replicas_[1]->port()});
        ASSERT_TRUE(Accepts(lb_->port()))
            << "nginx did not start: " << lb_->Log() << ReadAll(dir_.path() / "nginx.out");
    }
    int A() const { return replicas_[0]->port(); }
    int B() const { return replicas_[1]->port(); }
    int Lb() const { return lb_->port(); }

    // Registers `n` at one port and logs in at another, returning the session cookie, which is
    // empty if the login set none. `n` goes into the form unencoded, so it must be plain letters
    // and digits.
    std::string RegisterAndLogin(int registerPort, int loginPort, const std::string& n) {
        auto reg = PostForm(registerPort, "/Orvane/CreateNewUser.php",
                            "EmailPost=" + n + "%40x.org&PasswordPost=pw&playernamePost=" + n +
                                "&dateofbirthPost=");
        EXPECT_TRUE(reg && reg->body == "New User created successfully") << (reg ? reg->body : "");
        return Cookie(PostForm(loginPort, "/Orvane/checkpass.php",
                               "EmailPost=" + n + "%40x.org&PasswordPost=pw"));
    }

    static inline test::PostgresCluster* cluster_ = nullptr;
    // Members are destroyed in reverse order: nginx stops first, then the replicas, and the
    // directory with their logs goes last.
    test::TempDir dir_;
    std::string db_;
    std::vector<std::unique_ptr<Replica>> replicas_;
    std::unique_ptr<LoadBalancer> lb_;
};

TEST_F(ScaleOut, ASessionFromOneReplicaServesTheOther) {
    const std::string cookie = RegisterAndLogin(Lb(), A(), "Ann");
    ASSERT_FALSE(cookie.empty());
    // The session was made at A, so B can accept this save only if the session is shared.
    auto saved = PostForm(B(), "/Orvane/SaveData.php", SaveBody("Ann", 1234.5), cookie);
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->status, 200) << saved->body;
    // Someone else's session is refused on either replica.
    const std::string other = RegisterAndLogin(B(), B(), "Bo");
    EXPECT_EQ(PostForm(A(), "/Orvane/SaveData.php", SaveBody("Ann", 1), other)->status, 403);
    for (int port : {Lb(), A(), B()}) {
        auto r = PostForm(port, "/Orvane/checkpass.php", "EmailPost=Ann%40x.org&PasswordPost=pw");
        ASSERT_TRUE(r);
        const auto j = nlohmann::json::parse(r->body);
        // Still 1234.5, so the refused save of 1 changed nothing.
        EXPECT_EQ(j["money"], 1234.5) << port;
        EXPECT_EQ(j["SLVL"], 40);
    }
}

TEST_F(ScaleOut, LimitsHoldAcrossReplicas) {
    RegisterAndLogin(A(), A(), "Cy");
    // Failed logins for one account: 10 at once in all, whichever replica they reach.
    int accepted = 0, refused = 0;
    // Each replica gets seven of the 14 guesses. Counting separately, neither would reach 10, so
    // any refusal shows a common count. "Accepted" means only that the answer was not 429.
    for (int i = 0; i < 14; ++i) {
        auto r = PostForm(i % 2 ? A() : B(), "/Orvane/checkpass.php",
                          "EmailPost=Cy%40x.org&PasswordPost=guess" + std::to_string(i));
        ASSERT_TRUE(r);
        (r->status == 429 ? refused : accepted)++;
    }
    EXPECT_EQ(accepted, 10);
    EXPECT_EQ(refused, 4);
    // The right password is now refused too, on both.
    for (int port : {A(), B()})
        EXPECT_EQ(
            PostForm(port, "/Orvane/checkpass.php", "EmailPost=Cy%40x.org&PasswordPost=pw")->status,
            429);
}

TEST_F(ScaleOut, SpeechPostedToOneReplicaIsFetchedFromTheOther) {
    const std::string cookie = RegisterAndLogin(Lb(), A(), "Di");
    auto said = PostForm(A(), "/tts/tts.php", "msg=Welcome%20pilot", cookie);
    ASSERT_TRUE(said);
    ASSERT_EQ(said->status, 200) << said->body;
    // B did not make the clip, so it must find it through the shared state.
    httplib::Client b("127.0.0.1", B());
    auto clip = b.Get("/tts/output.mp3", {{"Cookie", cookie}});
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->status, 200);
    EXPECT_EQ(clip->get_header_value("Content-Type"), "audio/mpeg");
    EXPECT_GT(clip->body.size(), 1000u);
    // Another client has no clip.
    EXPECT_EQ(b.Get("/tts/output.mp3", {{"Cookie", RegisterAndLogin(B(), B(), "Ed")}})->status,
              404);
}

TEST_F(ScaleOut, KillNineOfAReplicaUnderLoadLosesNoAcknowledgedSave) {
    constexpr int kPlayers = 4;
    std::vector<std::string> cookies;
    for (int i = 0; i < kPlayers; ++i) {
        cookies.push_back(RegisterAndLogin(Lb(), Lb(), "P" + std::to_string(i)));
        ASSERT_FALSE(cookies.back().empty());
    }
    // For each player, the last value sent and the last one answered with 200. Only that player's
    // thread writes them, while the main thread reads them after the join.
    std::vector<std::atomic<int>> acked(kPlayers), sent(kPlayers);
    std::atomic<int> total{0}, failed{0}, afterKill{0};
    std::atomic<bool> killed{false}, stop{false};
    std::vector<std::thread> streams;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPlayers; ++i) {
        streams.emplace_back([&, i] {
            httplib::Client lb("127.0.0.1", Lb());
            lb.set_keep_alive(true);
            const httplib::Headers h = {{"Cookie", cookies[i]}};
            for (int v = 1; !stop; ++v) {
                // Recorded before the request, so the database can never hold a value above it,
                // even if the answer is lost.
                sent[i] = v;
                auto r = lb.Post("/Orvane/SaveData.php", h, SaveBody("P" + std::to_string(i), v),
                                 "application/x-www-form-urlencoded");
                // A failed save may or may not have been stored. The stream goes on with the next
                // value, so money keeps rising.
                if (!r || r->status != 200) {
                    ++failed;
                    continue;
                }
                acked[i] = v;
                ++total;
                if (killed) ++afterKill;
            }
        });
    }
    // Lets 200 saves through first, so that the kill falls in the middle of traffic.
    while (total < 200 && std::chrono::steady_clock::now() - start < 10s)
        std::this_thread::sleep_for(5ms);
    replicas_[0]->KillNine();
    killed = true;
    // The 20 seconds count from the start of the streams, not from the kill.
    while (afterKill < 200 && std::chrono::steady_clock::now() - start < 20s)
        std::this_thread::sleep_for(5ms);
    stop = true;
    // The threads hold references to the locals above, and the totals are final only after the
    // join.
    for (auto& t : streams) t.join();
    EXPECT_GE(afterKill, 200) << "the surviving replica did not take the load";
    std::cout << "saves acknowledged: " << total << " (" << afterKill
              << " after the kill), refused or lost in flight: " << failed << "\n";
    for (int i = 0; i < kPlayers; ++i) {
        // Only B is still alive, and its login answer carries the stored money.
        auto r = PostForm(B(), "/Orvane/checkpass.php",
                          "EmailPost=P" + std::to_string(i) + "%40x.org&PasswordPost=pw");
        ASSERT_TRUE(r);
        const double money = nlohmann::json::parse(r->body)["money"];
        // Saves of one player go one after another: the last acknowledged one, or one sent
        // after it, is what the database holds.
        EXPECT_GE(money, acked[i]) << "player " << i << " lost an acknowledged save";
        // With 57 acknowledged and 58 sent, both 57 and 58 pass, since the last save may have been
        // stored without its answer arriving.
        EXPECT_LE(money, sent[i]);
    }
}

}  // namespace
}  // namespace orv
