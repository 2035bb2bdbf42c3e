// The backend against hostile and careless clients: slow and endless requests, a port in
// use, stops at any moment, and the edges of what it accepts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <random>
#include <thread>

#include "BackendFixture.hpp"
#include "backend/AccountStore.hpp"
#include "core/Format.hpp"

namespace orv {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using test::BackendFixture;

// A raw TCP connection to the server, for clients no HTTP library would be.
class RawSocket {
public:
    explicit RawSocket(int port, const char* source = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        inet_pton(AF_INET, source, &from.sin_addr);
        bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawSocket() {
        if (fd_ >= 0) close(fd_);
    }
    bool connected() const { return connected_; }
    bool Send(std::string_view s) {
        return ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }
    /// True when the server has closed the connection (reading what it sent on the way).
    bool Closed(std::chrono::milliseconds wait = 0ms) {
        const auto until = Clock::now() + wait;
        do {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, wait.count() > 0 ? 20 : 0) > 0) {
                char buf[4096];
                const ssize_t n = recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
                if (n <= 0) return true;
                received_.append(buf, static_cast<size_t>(n));
            }
        } while (Clock::now() < until);
        return false;
    }
    const std::string& received() const { return received_; }
    /// What has arrived once a whole reply (headers and a Content-Length body) is in, or
    /// the server closed, or `wait` passed.
    std::string Reply(std::chrono::milliseconds wait) {
        const auto until = Clock::now() + wait;
        while (!Whole() && Clock::now() < until)
            if (Closed(20ms)) break;
        return received_;
    }

private:
    bool Whole() const {
        const size_t end = received_.find("\r\n\r\n");
        if (end == std::string::npos) return false;
        const size_t at = received_.find("Content-Length: ");
        const size_t length = at < end ? std::strtoul(received_.c_str() + at + 16, nullptr, 10) : 0;
        return received_.size() >= end + 4 + length;
    }
    int fd_ = -1;
    bool connected_ = false;
    std::string received_;
};

// A complete save form except for MONEY, which SaveWithMoney fills in. PNPost names the player
// Ann, the name that tests with a logged-in save register first.
const char* kSave =
    "choosechar=1&SLVL=20&money=MONEY&LASERLVL=1&MAXHPLVL=2&SPEEDLVL=3&LASERSPEEDLVL=4"
    "&DAMAGELVL=5&ENERGYLVL=6&PNPost=Ann&RELODINGLVL=7&AllShipBuyChecker=a";

// The search is case-sensitive, so it skips the key "money" and finds the placeholder; 5 is the
// placeholder's length. For "123.5" the body then contains money=123.5.
std::string SaveWithMoney(const std::string& money) {
    std::string body = kSave;
    return body.replace(body.find("MONEY"), 5, money);
}

TEST(BackendHardening, SlowAndEndlessClientsDoNotStarveOthers) {
    BackendConfig config;
    // Short enough to wait out in a test, yet longer than the ten health requests below take when
    // they are answered promptly, so those run while the slow connections are still open.
    config.requestDeadline = 1500ms;
    BackendFixture b(config);  // 4 worker threads, as the game's built-in backend
    ASSERT_TRUE(b.started());
    std::vector<std::unique_ptr<RawSocket>> slow, endless;
    // Eight unfinished requests for each of the 4 worker threads: a server that tied a thread to a
    // connection would have none left for the health checks.
    for (int i = 0; i < 32; ++i) {
        slow.push_back(std::make_unique<RawSocket>(b.server().port()));
        ASSERT_TRUE(slow.back()->connected());
        // The blank line that ends the headers is never sent, so the request stays incomplete
        // however long the connection lives.
        slow.back()->Send("POST /Orvane/SaveData.php HTTP/1.1\r\nHost: x\r\n");
    }
    for (int i = 0; i < 4; ++i) {
        endless.push_back(std::make_unique<RawSocket>(b.server().port()));
        endless.back()->Send("GET /healthz HTTP/1.1\r\n");
    }
    // The slow ones trickle a header byte every 100 ms; the endless ones never stop sending
    // header lines. Normal requests meanwhile are answered at once.
    std::atomic<bool> stop{false};
    // This thread only calls Send, which reads fd_, while the main thread calls Closed, which also
    // changes received_. The two can therefore share a socket, provided neither vector changes
    // while the thread runs.
    std::thread attacker([&] {
        for (int tick = 0; !stop; ++tick) {
            // A byte every tick keeps the connection active, so a timeout on silence alone would
            // not end it; the deadline has to cover the request as a whole.
            for (auto& s : slow) s->Send("X");
            // Each line is 10 + 100 + 2 = 112 bytes, so an endless connection is sent up to 5600
            // bytes of headers per tick.
            for (int k = 0; k < 50; ++k)
                for (auto& e : endless) e->Send("X-Filler: " + std::string(100, 'y') + "\r\n");
            std::this_thread::sleep_for(100ms);
        }
    });
    for (int i = 0; i < 10; ++i) {
        const auto start = Clock::now();
        auto r = b.Get("/healthz");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 200);
        // The limit is well below the 1500 ms deadline, so a request that had to wait for the slow
        // clients to be cut off would fail here.
        EXPECT_LT(Clock::now() - start, 500ms) << "request " << i;
        std::this_thread::sleep_for(50ms);
    }
    // Endless headers overflow the connection's memory: refused and closed.
    for (auto& e : endless) EXPECT_TRUE(e->Closed(2000ms));
    // Closed() has already collected the reply. The spaces pin 431, the HTTP status for header
    // fields that are too large, to its place in the status line.
    EXPECT_NE(endless[0]->received().find(" 431 "), std::string::npos) << endless[0]->received();
    // The trickling ones are cut off at the deadline.
    std::this_thread::sleep_for(1600ms);
    int closed = 0;
    // Each true adds one. The trickle is still running at this point, so the closes are the
    // server's doing and not the result of the clients falling silent.
    for (auto& s : slow) closed += s->Closed(100ms);
    stop = true;
    // The thread holds references to both socket vectors and to stop, so it must be joined before
    // they go out of scope.
    attacker.join();
    EXPECT_EQ(closed, 32) << "every slow request is closed at its deadline";
}

TEST(BackendHardening, ConnectionsAreLimitedPerAddressAndInAll) {
    BackendConfig config;
    config.maxConnectionsPerAddress = 3;
    config.maxConnections = 6;
    BackendFixture b(config);
    ASSERT_TRUE(b.started());
    std::vector<std::unique_ptr<RawSocket>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<RawSocket>(b.server().port(), "127.0.0.2"));
        // Each one accepted before the next, so that their ages are in this order.
        for (int k = 0; k < 200 && b.server().OpenConnections() < held.size(); ++k)
            std::this_thread::sleep_for(5ms);
    }
    for (auto& s : held) EXPECT_FALSE(s->Closed(100ms)) << "within the address's limit";
    // One more from the same address makes room by closing the one idle longest.
    RawSocket extra(b.server().port(), "127.0.0.2");
    EXPECT_TRUE(held[0]->Closed(2000ms)) << "the oldest idle connection goes";
    ASSERT_TRUE(extra.Send("GET /healthz HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(extra.Reply(2000ms).starts_with("HTTP/1.1 200")) << extra.received();
    EXPECT_FALSE(held[1]->Closed() || held[2]->Closed()) << "the others stay";
    EXPECT_EQ(b.Get("/healthz")->status, 200) << "another address is still served";
    // Beyond the limit in all (shared among the event threads), however many addresses.
    std::vector<std::unique_ptr<RawSocket>> many;
    for (int i = 0; i < 10; ++i) {
        const std::string source = "127.0.1." + std::to_string(1 + i / 2);
        many.push_back(std::make_unique<RawSocket>(b.server().port(), source.c_str()));
    }
    // (Connections beyond it wait in the kernel's queue, unaccepted.)
    std::this_thread::sleep_for(300ms);
    EXPECT_LE(b.server().OpenConnections(), 6u);
    EXPECT_GE(b.server().OpenConnections(), 3u);
    many.clear();
    held.clear();
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(b.Get("/healthz")->status, 200) << "served again once they are gone";
}

TEST(BackendHardening, OneAddressFullOfSlowConnectionsIsStillServed) {
    // Players behind one NAT: 256 sockets of that address trickle headers (the per-address
    // cap), and the next player's request from there is served, long before any deadline.
    BackendConfig config;
    config.maxConnectionsPerAddress = 256;
    config.requestDeadline = 30s;
    BackendFixture b(config);
    ASSERT_TRUE(b.started());
    std::vector<std::unique_ptr<RawSocket>> slow;
    for (int i = 0; i < 256; ++i) {
        slow.push_back(std::make_unique<RawSocket>(b.server().port(), "127.0.0.3"));
        ASSERT_TRUE(slow.back()->Send("POST /Orvane/SaveData.php HTTP/1.1\r\nHost: x\r\n"));
    }
    for (int k = 0; k < 500 && b.server().OpenConnections() < 256; ++k)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(b.server().OpenConnections(), 256u);
    // (Each player stays connected, idle, so that every new one finds the address full.)
    std::vector<std::unique_ptr<RawSocket>> players;
    for (int round = 0; round < 3; ++round) {
        players.push_back(std::make_unique<RawSocket>(b.server().port(), "127.0.0.3"));
        RawSocket& player = *players.back();
        ASSERT_TRUE(
            player.Send("POST /Orvane/checkver.php HTTP/1.1\r\nHost: x\r\n"
                        "Content-Type: application/x-www-form-urlencoded\r\n"
                        "Content-Length: 15\r\n\r\nEmailPost=email"));
        // Generous for a loaded machine; the old behaviour refused at once, for the deadline.
        const std::string reply = player.Reply(3000ms);
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 200")) << round << ": " << reply;
        EXPECT_TRUE(reply.ends_with(ORVANE_VERSION)) << reply;
    }
    // Each request made room by closing one slow socket, and no more.
    for (int k = 0; k < 200 && b.server().OpenConnections() > 256; ++k)
        std::this_thread::sleep_for(10ms);
    int closed = 0;
    for (auto& s : slow) closed += s->Closed();
    EXPECT_EQ(closed, 3);
}

TEST(BackendHardening, RepeatedOrMalformedContentLengthIsRefused) {
    BackendFixture b;
    ASSERT_TRUE(b.started());
    const struct {
        const char* headers;
        const char* status;
    } cases[] = {
        {"Content-Length: 15\r\n", "200"},
        {"Content-Length: 15\r\nContent-Length: 15\r\n", "400"},
        {"Content-Length: 15\r\nContent-Length: 4\r\n", "400"},
        {"Content-Length: 4\r\ncontent-length: 15\r\n", "400"},
        {"Content-Length: 15, 15\r\n", "400"},
        {"Content-Length: +15\r\n", "400"},
    };
    for (const auto& c : cases) {
        RawSocket s(b.server().port());
        ASSERT_TRUE(s.Send(std::string("POST /Orvane/checkver.php HTTP/1.1\r\nHost: x\r\n") +
                           c.headers + "\r\nEmailPost=email"));
        const std::string reply = s.Reply(2000ms);
        EXPECT_TRUE(reply.starts_with(std::string("HTTP/1.1 ") + c.status)) << c.headers << reply;
    }
}

TEST(BackendHardening, ASecondServerOnTheSamePortFailsClearly) {
    BackendFixture first;
    ASSERT_TRUE(first.started());
    test::TempDir dir;
    Log log;
    auto capture = std::make_shared<CaptureLogSink>();
    log.AddSink(capture);
    BackendConfig config;
    config.listenPort = first.server().port();
    config.database = "sqlite:" + (dir.path() / "second.sqlite3").string();
    config.hashCost = HashCost::Minimum;
    BackendServer second(config, log);
    EXPECT_FALSE(second.Start());
    EXPECT_TRUE(
        capture->Contains("cannot listen on 127.0.0.1:" + std::to_string(first.server().port()) +
                          ": Address already in use"));
    EXPECT_EQ(first.Get("/healthz")->status, 200) << "the first one still serves alone";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "second.sqlite3"))
        << "refused before it touched its database";
}

TEST(BackendHardening, StopsPromptlyAtAnyMomentWithRequestsInFlight) {
    // Stopped the moment it has started (the game's built-in backend on an early exit).
    for (int run = 0; run < 20; ++run) {
        test::TempDir dir;
        Log log;
        BackendConfig config;
        config.listenPort = 0;
        config.threads = 4;
        config.database = "sqlite:" + (dir.path() / "db.sqlite3").string();
        // The clock covers construction, start and shutdown. The inner scope ends the server
        // through its destructor, without a call to Stop.
        const auto start = Clock::now();
        {
            BackendServer server(config, log);
            ASSERT_TRUE(server.Start());
        }
        EXPECT_LT(Clock::now() - start, 2s) << "run " << run;
    }
    // A fixed seed gives the same series of delays, from 0 to 39 ms, on each run of the test.
    std::mt19937 random(7);
    for (int run = 0; run < 12; ++run) {
        test::TempDir dir;
        Log log;
        BackendConfig config;
        config.listenPort = 0;
        config.threads = 4;
        config.hashCost = HashCost::Minimum;
        config.database = "sqlite:" + (dir.path() / "db.sqlite3").string();
        BackendServer server(config, log);
        ASSERT_TRUE(server.Start());
        std::atomic<bool> done{false};
        std::vector<std::thread> clients;
        for (int c = 0; c < 4; ++c) {
            clients.emplace_back([&, c] {
                httplib::Client client("127.0.0.1", server.port());
                // The timeouts bound a call that the stopping server leaves unanswered, so the
                // joins at the end of the run cannot hang on it.
                client.set_connection_timeout(1);
                client.set_read_timeout(2);
                while (!done) {
                    // One client keeps password checks in flight, one speech requests and two
                    // plain health checks, so the stop meets different kinds of work.
                    if (c == 0)
                        (void)client.Post("/Orvane/checkpass.php", "EmailPost=a%40b&PasswordPost=x",
                                          "application/x-www-form-urlencoded");
                    else if (c == 1)
                        (void)client.Post("/tts/tts.php", "msg=hello",
                                          "application/x-www-form-urlencoded");
                    else
                        (void)client.Get("/healthz");
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 40));
        const auto start = Clock::now();
        // done is still false here, so the clients go on sending requests throughout the stop.
        server.Stop();
        EXPECT_LT(Clock::now() - start, 2s) << "run " << run;
        done = true;
        // The threads refer to server, done and each other's surroundings in this iteration, so
        // they must finish before its scope ends.
        for (auto& t : clients) t.join();
    }
}

TEST(BackendHardening, StopDoesNotWaitForQueuedPasswordHashes) {
    test::TempDir dir;
    Log log;
    BackendConfig config;
    config.listenPort = 0;
    config.threads = 4;
    config.hashCost = HashCost::Interactive;  // ~0.1 s a hash, one at a time
    // One hash at a time makes the 24 logins queue: at about 0.1 s each they need some 2.4 s,
    // clearly more than the 1.5 s allowed for the stop.
    config.hashConcurrency = 1;
    config.database = "sqlite:" + (dir.path() / "db.sqlite3").string();
    BackendServer server(config, log);
    ASSERT_TRUE(server.Start());
    std::atomic<int> answered{0}, refused{0};
    std::vector<std::thread> logins;
    for (int i = 0; i < 24; ++i) {
        logins.emplace_back([&] {
            httplib::Client c("127.0.0.1", server.port());
            // No account is registered here, so the test counts on a login with an unknown e-mail
            // address costing a hash as well.
            auto r = c.Post("/Orvane/checkpass.php", "EmailPost=a%40b&PasswordPost=x",
                            "application/x-www-form-urlencoded");
            // A login without any reply raises neither counter, which is how the sum of 24 below
            // proves that each one was answered.
            if (r && r->status == 503)
                ++refused;
            else if (r)
                ++answered;
        });
    }
    // Every login in hand (a connection that arrives during the stop is simply closed).
    for (int i = 0; i < 500 && server.OpenConnections() < 24; ++i)
        std::this_thread::sleep_for(10ms);
    // An open connection may not have delivered its request yet. The pause lets the requests reach
    // the hash queue, and is short enough that only a few hashes finish.
    std::this_thread::sleep_for(200ms);
    const auto start = Clock::now();
    server.Stop();
    EXPECT_LT(Clock::now() - start, 1500ms) << "24 queued hashes would take seconds";
    for (auto& t : logins) t.join();
    EXPECT_GT(refused, 0) << "the queued ones are answered 503";
    EXPECT_EQ(answered + refused, 24) << "every request is answered";
}

TEST(BackendHardening, RefusesNamesTheGameCannotKeep) {
    BackendFixture b;
    ASSERT_TRUE(b.started());
    for (const char* name : {"%FF%FE", "A%C3", "%C0%AF", "%ED%A0%80"})
        EXPECT_EQ(b.Register("x%40y.org", "pw", name), "Player name is not valid UTF-8") << name;
}

// The save form with one field's value replaced.
std::string SaveWith(const std::string& field, const std::string& value) {
    std::string body = "&" + SaveWithMoney("5");
    const size_t at = body.find("&" + field + "=") + field.size() + 2;
    body.replace(at, body.find('&', at) - at, value);
    return body.substr(1);
}

TEST(BackendHardening, SavedValuesAreHeldToWhatTheGameCanSend) {
    BackendFixture b;
    ASSERT_TRUE(b.started());
    ASSERT_EQ(b.Register("ann%40x.org", "pw", "Ann"), "New User created successfully");
    const std::string ann = b.Login("ann%40x.org", "pw");
    // Each bound at its last value that passes and its first that fails.
    const struct {
        const char* field;
        const char* value;
        int status;
    } cases[] = {
        // Coins: a float's value, not below 0; fractions are the game's own.
        {"money", "0", 200},
        {"money", "-0", 200},
        {"money", "-1e-45", 400},  // the float just below 0
        {"money", "-5", 400},
        {"money", "-3e38", 400},
        {"money", "1e-45", 200},  // the smallest float above 0
        {"money", "1e-46", 400},  // would be stored as 0
        {"money", "1e-50", 400},
        {"money", "0.1", 200},
        {"money", "123.5", 200},
        {"money", "16777216", 200},
        {"money", "16777217", 400},  // a float holds 16777216 or 16777218
        {"money", "3.4028235e38", 200},
        {"money", "3.4028236e38", 400},  // a float would hold 3.4028235e38
        {"money", "3.5e38", 400},
        {"money", "1e308", 400},
        {"money", "inf", 400},
        {"money", "nan", 400},
        // The ship: type 0, 1 or 2 at one of the six levels.
        {"choosechar", "0", 200},
        {"choosechar", "-1", 400},
        {"choosechar", "2", 200},
        {"choosechar", "3", 400},
        {"choosechar", "1.5", 400},
        {"choosechar", "7", 400},
        {"SLVL", "1", 200},
        {"SLVL", "0", 400},
        {"SLVL", "100", 200},
        {"SLVL", "101", 400},
        {"SLVL", "-1", 400},
        {"SLVL", "7", 400},
        {"SLVL", "20.5", 400},
        // Upgrade levels: whole, from 0 up to where a float stops counting by one.
        {"LASERLVL", "0", 200},
        {"LASERLVL", "-1", 400},
        {"MAXHPLVL", "16777216", 200},
        {"MAXHPLVL", "16777218", 400},
        {"SPEEDLVL", "2.5", 400},
        {"LASERSPEEDLVL", "1e30", 400},
        {"DAMAGELVL", "3", 200},
        {"ENERGYLVL", "-0.5", 400},
        {"RELODINGLVL", "16777216", 200},
        {"RELODINGLVL", "16777217", 400},
    };
    PlayerProgress expected = b.server().store()->FindByPlayerName("Ann").account->progress;
    for (const auto& c : cases) {
        auto r = b.Post("/Orvane/SaveData.php", SaveWith(c.field, c.value), ann);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, c.status) << c.field << "=" << c.value;
        if (c.status == 400) {
            // Refused as other bad saves are: an HTTP error, which the hangar logs as failed.
            EXPECT_EQ(r->body, std::string("Missing or bad field ") + c.field);
        } else {
            expected = b.server().store()->FindByPlayerName("Ann").account->progress;
        }
        EXPECT_EQ(b.server().store()->FindByPlayerName("Ann").account->progress, expected)
            << "nothing of a refused save is stored: " << c.field << "=" << c.value;
    }
    EXPECT_FALSE(std::signbit(b.server().store()->FindByPlayerName("Ann").account->progress.money));
}

TEST(BackendHardening, EverySaveTheGameCanSendIsTakenAsTheGameHoldsIt) {
    BackendFixture b;
    ASSERT_TRUE(b.started());
    ASSERT_EQ(b.Register("ann%40x.org", "pw", "Ann"), "New User created successfully");
    const std::string ann = b.Login("ann%40x.org", "pw");
    // Coins and levels as the game's floats make them, sent as the game formats them.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coins(0, 1e7f);
    std::uniform_int_distribution<int> level(0, 5000);
    const float ships[] = {1, 20, 40, 60, 80, 100};
    auto sent = [](float v) {  // as the game's form encodes it: "+" as %2B
        std::string text = FormatGeneral(v);
        for (size_t at; (at = text.find('+')) != std::string::npos;) text.replace(at, 1, "%2B");
        return text;
    };
    for (int i = 0; i < 200; ++i) {
        float money = coins(random);
        if (i % 4 == 0) money = std::round(money * 10) / 10;  // coins of a tenth
        if (i == 0) money = 3.4028235e38f;
        const float lvl = static_cast<float>(level(random)), type = static_cast<float>(i % 3);
        const float ship = ships[i % 6];
        const std::string body =
            "choosechar=" + sent(type) + "&SLVL=" + sent(ship) + "&money=" + sent(money) +
            "&LASERLVL=" + sent(lvl) +
            "&MAXHPLVL=0&SPEEDLVL=16777216&LASERSPEEDLVL=4&DAMAGELVL=5&ENERGYLVL=6"
            "&PNPost=Ann&RELODINGLVL=7&AllShipBuyChecker=0-1-1*0-20-0*";
        auto r = b.Post("/Orvane/SaveData.php", body, ann);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200) << body;
        const PlayerProgress p = b.server().store()->FindByPlayerName("Ann").account->progress;
        EXPECT_EQ(static_cast<float>(p.money), money) << body;
        EXPECT_EQ(static_cast<float>(p.LASERLVL), lvl);
        EXPECT_EQ(static_cast<float>(p.SLVL), ship);
    }
}

TEST(BackendHardening, SpeechIsRateLimitedPerClientAndPerAddress) {
    BackendConfig config;
    // Refill is one token a minute, too slow to matter during the test, so the bursts alone
    // decide: 2 for a client and 3 for its address.
    config.speechBurst = 2;
    config.speechPerMinute = 1;
    config.speechBurstPerAddress = 3;
    config.speechPerMinutePerAddress = 1;
    BackendFixture b(config);
    ASSERT_TRUE(b.started());
    ASSERT_EQ(b.Register("ann%40x.org", "pw", "Ann"), "New User created successfully");
    const std::string ann = b.Login("ann%40x.org", "pw");
    EXPECT_EQ(b.Post("/tts/tts.php", "msg=one", ann)->status, 200);
    EXPECT_EQ(b.Post("/tts/tts.php", "msg=two", ann)->status, 200);
    // The client's two tokens are gone. The refusal must not take a token from the address, or the
    // request without a cookie below would find that bucket empty too.
    auto limited = b.Post("/tts/tts.php", "msg=three", ann);
    EXPECT_EQ(limited->status, 429);
    EXPECT_EQ(limited->body, "Too many speech requests, try again later");
    // Another client behind the same address has its own bucket, until the address's is spent.
    EXPECT_EQ(b.Post("/tts/tts.php", "msg=other")->status, 200);
    // The address has now served "one", "two" and the first "other", which makes three, so this is
    // refused although its own client has used just one of two tokens.
    EXPECT_EQ(b.Post("/tts/tts.php", "msg=other")->status, 429);
    EXPECT_EQ(b.Get("/healthz")->status, 200);
}

TEST(BackendHardening, FailedLoginsNeverLockOutAPlayerWhoThenTypesTheRightPassword) {
    BackendConfig config;
    config.accountFailureBurst = 3;
    config.accountFailuresPerMinute = 1;
    BackendFixture b(config);
    ASSERT_TRUE(b.started());
    ASSERT_EQ(b.Register("ann%40x.org", "pw", "Ann"), "New User created successfully");
    // Returns the whole reply, because the tests below need the status, which Login() hides. A
    // wrong password still gives 200; the verdict is in the body.
    auto login = [&](const std::string& password) {
        return b.Post("/Orvane/checkpass.php", "EmailPost=ann%40x.org&PasswordPost=" + password);
    };
    // Return held for ten frames on a wrong password, the logins overlapping.
    std::vector<std::thread> held;
    for (int i = 0; i < 10; ++i) held.emplace_back([&] { EXPECT_EQ(login("typo")->status, 200); });
    for (auto& t : held) t.join();
    // Then the right one, held too: every one of them accepted.
    for (int i = 0; i < 10; ++i) {
        auto r = login("pw");
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        EXPECT_EQ(nlohmann::json::parse(r->body)["allowtoplay"], 1) << i;
    }
    // A guesser trying different passwords is stopped per account, whatever its address.
    // (The typo cost one of its three tokens.)
    for (const char* guess : {"a", "b"}) EXPECT_EQ(login(guess)->status, 200);
    EXPECT_EQ(login("c")->status, 429);
    EXPECT_EQ(login("pw")->status, 429) << "the account waits for its bucket to refill";
    EXPECT_TRUE(b.log().Contains("too many failed logins for one account"));
    EXPECT_FALSE(b.log().Contains("typo")) << "no password in the log";
}

TEST(BackendHardening, EveryLoginCostsAHashSoOneAddressHasACeiling) {
    BackendConfig config;
    config.loginAttemptBurst = 5;
    config.loginAttemptsPerMinute = 1;
    BackendFixture b(config);
    ASSERT_TRUE(b.started());
    ASSERT_EQ(b.Register("ann%40x.org", "pw", "Ann"), "New User created successfully");
    // All five tokens go to correct logins, so success is charged like failure. That the fifth
    // still passes shows that registering took none of them.
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(b.Login("ann%40x.org", "pw").empty()) << i;
    auto r = b.Post("/Orvane/checkpass.php", "EmailPost=ann%40x.org&PasswordPost=pw");
    EXPECT_EQ(r->status, 429);
    // 403 is the answer to a save without a session. A 429 here would mean that the login limit
    // had spread to other routes.
    EXPECT_EQ(b.Post("/Orvane/SaveData.php", "PNPost=Ann")->status, 403) << "others still served";
}

TEST(BackendHardening, DatabaseFilesAreTheOwnersOnly) {
    test::TempDir dir;
    BackendConfig config;
    // BackendFixture replaces the database only when it is left at its default, so this path is
    // kept and the files can be inspected.
    config.database = "sqlite:" + (dir.path() / "accounts.sqlite3").string();
    BackendFixture b(config);
    ASSERT_TRUE(b.started());
    ASSERT_EQ(b.Register("ann%40x.org", "pw", "Ann"), "New User created successfully");
    // SQLite keeps the -wal and -shm files beside the database while it is open in WAL mode, so
    // they are checked with the server running and after a registration has written to it.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        struct stat st {};
        const std::string path = (dir.path() / "accounts.sqlite3").string() + suffix;
        ASSERT_EQ(stat(path.c_str(), &st), 0) << path;
        // The mask drops the file type bits and leaves the permissions: read and write for the
        // owner, nothing for group and others.
        EXPECT_EQ(st.st_mode & 0777, 0600u) << path;
    }
}

TEST(BackendHardening, AMissingTlsFileIsReportedBeforeTheDatabaseIsCreated) {
    test::TempDir dir;
    const auto db = dir.path() / "never.sqlite3";
    BackendConfig config;
    config.database = "sqlite:" + db.string();
    config.tlsCert = (dir.path() / "missing-cert.pem").string();
    config.tlsKey = (dir.path() / "missing-key.pem").string();
    BackendFixture b(config);
    EXPECT_FALSE(b.started());
    // Both files are missing but the message names the certificate, so that one is reported first.
    // The fixture took a copy of config, which is why tlsCert can still be read here.
    EXPECT_TRUE(b.log().Contains("cannot read the TLS certificate " + config.tlsCert +
                                 ": No such file or directory"));
    EXPECT_FALSE(std::filesystem::exists(db));
}

TEST(BackendHardening, LogsEveryRequestWithoutItsBody) {
    BackendFixture b;
    ASSERT_TRUE(b.started());
    // Sent without a cookie, so the save is refused, and refused requests must be logged as well.
    // The odd amount is a marker that can be searched for in the log.
    EXPECT_EQ(b.Post("/Orvane/SaveData.php", SaveWithMoney("777.25"))->status, 403);
    EXPECT_EQ(b.Get("/nowhere")->status, 404);
    // The space after the status shows that the entry goes on, and keeps the match from accepting
    // a longer number.
    EXPECT_TRUE(b.log().Contains("access 127.0.0.1 POST /Orvane/SaveData.php 403 "));
    EXPECT_TRUE(b.log().Contains("access 127.0.0.1 GET /nowhere 404 "));
    EXPECT_FALSE(b.log().Contains("777.25"));
}

}  // namespace
}  // namespace orv
