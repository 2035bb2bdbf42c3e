// CurlHttpClient against a real HTTP server on a loopback port.
#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "TempDir.hpp"
#include "TestWorld.hpp"
#include "engine/GameObject.hpp"
#include "engine/Scene.hpp"
#include "engine/http/HttpService.hpp"
#include "platform/http/CurlHttpClient.hpp"

namespace orv {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// Serves fixed test routes from a thread of its own, on a loopback port the system picks, so the
// tests can poll a client on their own thread meanwhile.
class TestServer {
public:
    // The TLS test passes in an SSLServer; the routes are the same for both kinds.
    explicit TestServer(
        std::unique_ptr<httplib::Server> server = std::make_unique<httplib::Server>())
        : server_(std::move(server)) {
        server_->set_tcp_nodelay(true);
        server_->Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            std::string headers;
            // The received headers follow the body after a newline, so one reply shows both what
            // was posted and how it was sent.
            for (const auto& [k, v] : req.headers) headers += k + ": " + v + "\n";
            res.set_content(req.body + "\n" + headers, "text/plain");
        });
        server_->Get("/slow", [](const httplib::Request&, httplib::Response& res) {
            // Long enough for requests to /fast, even two in a row, to finish first.
            std::this_thread::sleep_for(300ms);
            res.set_content("slow", "text/plain");
        });
        server_->Get("/fast", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("fast", "text/plain");
        });
        server_->Get("/missing", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("no such thing", "text/plain");
        });
        server_->Get("/big", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(std::string(5000, 'x'), "application/octet-stream");
        });
        server_->Get("/bytes", [](const httplib::Request&, httplib::Response& res) {
            // The length is given because the literal starts with a null byte; without it the
            // string would end up empty.
            res.set_content(std::string("\0\1\2\xff", 4), "application/octet-stream");
        });
        server_->Post("/redirect", [](const httplib::Request& req, httplib::Response& res) {
            // Status 307 makes the client repeat the same method and body at the new address, so a
            // redirected form would be sent again in full.
            res.set_redirect(req.get_param_value("to"), 307);
        });
        server_->Get("/set-cookie", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("Set-Cookie", "token=abc; Path=/; HttpOnly");
            res.set_content("set", "text/plain");
        });
        server_->Get("/cookie", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(req.get_header_value("Cookie"), "text/plain");
        });
        // Binding happens before the thread starts, so port_ is set before Url can be called and
        // is not written again.
        port_ = server_->bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_->listen_after_bind(); });
    }
    // stop makes listen_after_bind return, which lets join finish. Without the join, destroying a
    // running std::thread would end the process.
    ~TestServer() {
        server_->stop();
        thread_.join();
    }
    std::string Url(const std::string& path, const char* scheme = "http") const {
        return std::string(scheme) + "://127.0.0.1:" + std::to_string(port_) + path;
    }

private:
    std::unique_ptr<httplib::Server> server_;
    int port_ = 0;
    std::thread thread_;
};

// Polls until nothing is in flight (or a generous limit passes).
void Drain(HttpClient& http) {
    // At most 1000 rounds of 5 ms, so about five seconds. Callbacks write to the tests' locals by
    // reference, so a test drains the client before it reads them.
    for (int i = 0; i < 1000 && http.InFlight() > 0; ++i) {
        http.Poll();
        std::this_thread::sleep_for(5ms);
    }
}

TEST(CurlHttpClient, PostsAFormInFieldOrderWithNoHeadersOfItsOwn) {
    TestServer server;
    CurlHttpClient http;
    // The values exercise the encoding: "+" becomes %2B, "@" becomes %40, "&" becomes %26 and a
    // space becomes "+". 20.0f must be written as "20", without a decimal part.
    HttpForm form;
    form.Add("EmailPost", "ann+1@example.org")
        .AddNumber("money", 123.5f)
        .AddNumber("SLVL", 20.0f)
        .Add("msg", "Welcome Ann & co");
    HttpResult result;
    std::thread::id deliveredOn;
    http.Post(server.Url("/echo"), form, [&](HttpResult& r) {
        result = r;
        deliveredOn = std::this_thread::get_id();
    });
    // Post only starts the transfer; the reply is delivered later, while Drain polls.
    EXPECT_EQ(http.InFlight(), 1u);
    Drain(http);
    ASSERT_TRUE(result.succeeded) << result.error;
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(deliveredOn, std::this_thread::get_id()) << "delivered on the polling thread";
    EXPECT_TRUE(result.body.starts_with(
        "EmailPost=ann%2B1%40example.org&money=123.5&SLVL=20&msg=Welcome+Ann+%26+co\n"))
        << result.body;
    EXPECT_NE(result.body.find("Content-Type: application/x-www-form-urlencoded"),
              std::string::npos);
    EXPECT_EQ(result.body.find("User-Agent"), std::string::npos);
}

TEST(CurlHttpClient, OverlappingRequestsCompleteInTheOrderTheyFinish) {
    TestServer server;
    CurlHttpClient http;
    std::vector<std::string> order;
    // /slow starts first but sleeps 300 ms, so /fast and the request made from its callback both
    // finish before it.
    http.Get(server.Url("/slow"), [&](HttpResult& r) { order.push_back(r.body); });
    http.Get(server.Url("/fast"), [&](HttpResult& r) {
        order.push_back(r.body);
        // A callback may start the next request.
        http.Get(server.Url("/fast"),
                 [&](HttpResult& again) { order.push_back("again " + again.body); });
    });
    EXPECT_EQ(http.InFlight(), 2u);
    Drain(http);
    EXPECT_EQ(order, (std::vector<std::string>{"fast", "again fast", "slow"}));
}

TEST(CurlHttpClient, ReportsFailuresWithADescription) {
    TestServer server;
    // /big sends 5000 bytes, five times this limit.
    CurlHttpClient http({.caInfo = {}, .maxResponseBytes = 1000});
    // Status is 0 when no complete reply was accepted, even for /big, whose server did answer. The
    // error is matched as a part of the text: "onnect" fits either case of its first letter, and
    // the empty one for ftp asks only for some description. A null body is not compared.
    const struct {
        std::string url;
        long status;
        const char* error;
        const char* body;
    } cases[] = {
        {server.Url("/missing"), 404, "HTTP/1.1 404 Not Found", "no such thing"},
        {server.Url("/big"), 0, "Reply larger than 1000 bytes", nullptr},
        {"http://127.0.0.1:1/closed", 0, "onnect", nullptr},
        {"ftp://127.0.0.1/file", 0, "", nullptr},
    };
    for (const auto& c : cases) {
        HttpResult r;
        // Starts as a success, so a callback that never ran cannot pass for a reported failure.
        r.succeeded = true;
        http.Get(c.url, [&](HttpResult& got) { r = got; });
        Drain(http);
        EXPECT_FALSE(r.succeeded) << c.url;
        EXPECT_EQ(r.status, c.status) << c.url;
        EXPECT_FALSE(r.error.empty()) << c.url;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.url << ": " << r.error;
        if (c.body) {
            EXPECT_EQ(r.body, c.body);
        }
    }
}

TEST(CurlHttpClient, GetsRawBytes) {
    TestServer server;
    CurlHttpClient http;
    HttpResult r;
    http.Get(server.Url("/bytes"), [&](HttpResult& got) { r = got; });
    Drain(http);
    ASSERT_TRUE(r.succeeded);
    // The explicit length makes this compare all four bytes, including the leading null.
    EXPECT_EQ(r.body, std::string("\0\1\2\xff", 4));
}

TEST(CurlHttpClient, KeepsOneCookieJarPerClient) {
    TestServer server;
    CurlHttpClient a, b;
    a.Get(server.Url("/set-cookie"), [](HttpResult&) {});
    // The cookie must have arrived before the next request is made, so this drain cannot be merged
    // with the later ones.
    Drain(a);
    // "?" tells a reply that never came from an empty Cookie header, which is what the second
    // client must show.
    std::string seenByA = "?", seenByB = "?";
    a.Get(server.Url("/cookie"), [&](HttpResult& r) { seenByA = r.body; });
    b.Get(server.Url("/cookie"), [&](HttpResult& r) { seenByB = r.body; });
    Drain(a);
    Drain(b);
    EXPECT_EQ(seenByA, "token=abc");
    EXPECT_EQ(seenByB, "");
}

// A component whose routine waits on a request.
struct Fetcher : Component {
    // Stays "-" until the reply arrives, which is what the test waits on.
    std::string got = "-";
    // The address is taken by value because the routine is suspended after the caller's temporary
    // string is gone; a reference would dangle.
    Routine Fetch(std::string url) {
        HttpResult r = co_await HttpService::Of(runtime())->Get(url);
        got = r.body;
    }
};

// Steps the world in real time (transfers take wall-clock time) until `done` or 5 s pass.
bool StepUntil(test::TestWorld& world, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The condition is tested before the deadline, so a result that came in with the last step
    // still counts.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        world.Step();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

TEST(HttpService, ResumesTheWaitingRoutineOrDropsTheReplyWithItsOwner) {
    TestServer server;
    test::TestWorld world;
    HttpService::Install(world.runtime(), std::make_unique<CurlHttpClient>());
    auto& kept = world.scene().CreateObject("kept").AddComponent<Fetcher>();
    GameObject& doomedObject = world.scene().CreateObject("doomed");
    auto& doomed = doomedObject.AddComponent<Fetcher>();
    kept.StartRoutine(kept.Fetch(server.Url("/fast")));
    doomed.StartRoutine(doomed.Fetch(server.Url("/slow")));
    // The owner goes while its request to /slow is still under way, so the reply comes back to a
    // routine that must not be resumed. The doomed reference must not be used from here on.
    world.scene().Destroy(doomedObject);
    ASSERT_TRUE(StepUntil(world, [&] { return kept.got != "-"; }));
    EXPECT_EQ(kept.got, "fast");
    HttpClient& client = HttpService::Of(world.runtime())->client();
    // kept has its answer well before /slow replies, so the client has to be waited for
    // separately. The step after it lets the world deal with that last reply before routines are
    // counted.
    ASSERT_TRUE(StepUntil(world, [&] { return client.InFlight() == 0; }));
    world.Step();
    EXPECT_EQ(world.runtime().routines().RoutineCount(), 0u)
        << "the destroyed owner's routine is gone";
}

// A socket that accepts connections (the kernel completes them) and never answers.
class SilentServer {
public:
    // The port is left at 0, so the kernel chooses a free one, and getsockname reads it back for
    // Url.
    SilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 16);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~SilentServer() { close(fd_); }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    /// True when a client has connected (nothing is ever read or answered).
    bool Connected() {
        // A listening socket is readable while a connection waits to be accepted. Nothing here
        // accepts, so the answer stays true after the first client; the zero time-out makes this a
        // check and not a wait.
        pollfd p{fd_, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

TEST(CurlHttpClient, GivesUpOnAServerThatAcceptsAndNeverAnswers) {
    SilentServer silent;
    // The kernel completes the connection, so the 200 ms connect limit is met and it is the 400 ms
    // total limit that ends both requests, far inside Drain's five seconds.
    CurlHttpClient http({.caInfo = {}, .connectTimeoutMs = 200, .totalTimeoutMs = 400});
    HttpResult post, get;
    // Set to true so that only a delivered failure can turn them false.
    post.succeeded = get.succeeded = true;
    http.Post(silent.Url("/Orvane/checkpass.php"), HttpForm().Add("EmailPost", "a"),
              [&](HttpResult& r) { post = r; });
    http.Get(silent.Url("/tts/output.mp3"), [&](HttpResult& r) { get = r; });
    // Both end by their own time-out ("timed out"), not by the drain giving up on them.
    Drain(http);
    EXPECT_TRUE(silent.Connected());
    for (const HttpResult* r : {&post, &get}) {
        EXPECT_FALSE(r->succeeded);
        EXPECT_EQ(r->status, 0);
        EXPECT_NE(r->error.find("timed out"), std::string::npos) << r->error;
    }
    EXPECT_EQ(http.InFlight(), 0u);
    // The defaults are finite too.
    const CurlHttpClientOptions defaults;
    // Zero would mean no total limit or libcurl's own default, so both must be positive; the total
    // must also leave time for a reply after connecting.
    EXPECT_GT(defaults.connectTimeoutMs, 0);
    EXPECT_GT(defaults.totalTimeoutMs, defaults.connectTimeoutMs);
}

TEST(CurlHttpClient, VerifiesTlsCertificates) {
    // The certificate is made on the spot with the command line tool, so the test is skipped where
    // that is not installed.
    if (std::system("command -v openssl >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "openssl not installed";
    const TempDir tmp("tls");
    const std::filesystem::path& dir = tmp.path();
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    const std::string cmd =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 "
        "-addext subjectAltName=IP:127.0.0.1 -keyout " +
        key + " -out " + cert + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    {
        TestServer server(std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str()));
        // The two clients differ only in caInfo. The certificate is self-signed, so naming it as
        // the CA file is enough for the second client to accept it.
        CurlHttpClient untrusting;
        CurlHttpClient trusting({.caInfo = cert});
        HttpResult refused, accepted;
        untrusting.Get(server.Url("/fast", "https"), [&](HttpResult& r) { refused = r; });
        trusting.Get(server.Url("/fast", "https"), [&](HttpResult& r) { accepted = r; });
        Drain(untrusting);
        Drain(trusting);
        EXPECT_FALSE(refused.succeeded) << "a certificate no CA vouches for is refused";
        EXPECT_NE(refused.error.find("certificate"), std::string::npos) << refused.error;
        EXPECT_TRUE(accepted.succeeded) << accepted.error;
        EXPECT_EQ(accepted.body, "fast");

        // A redirect from https to plain http is refused: the form would follow in clear.
        SilentServer plain;
        HttpResult redirected;
        redirected.succeeded = true;
        // The https server answers 307 with the silent server's http address, so following it
        // would post the password there unencrypted.
        trusting.Post(server.Url("/redirect?to=" + plain.Url("/echo"), "https"),
                      HttpForm().Add("PasswordPost", "s3cret"),
                      [&](HttpResult& r) { redirected = r; });
        Drain(trusting);
        EXPECT_FALSE(redirected.succeeded);
        EXPECT_NE(redirected.error.find("http"), std::string::npos) << redirected.error;
        // Stronger than a failed result: not even a connection was opened.
        EXPECT_FALSE(plain.Connected()) << "nothing was sent to the plain http address";
        // Plain http may still redirect within http.
        TestServer other;
        HttpResult followed;
        trusting.Post(other.Url("/redirect?to=" + other.Url("/echo")), HttpForm().Add("a", "b"),
                      [&](HttpResult& r) { followed = r; });
        Drain(trusting);
        EXPECT_TRUE(followed.succeeded) << followed.error;
    }
}

}  // namespace
}  // namespace orv
