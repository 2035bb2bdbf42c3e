// The backend's operator surface: /metrics in the Prometheus text format on its own port,
// loopback peers only by default; the client address a trusted load balancer names; and the
// battle route that hands a logged-in player a battle server.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <cctype>
#include <cmath>
#include <map>
#include <sstream>
#include <thread>

#include "BackendFixture.hpp"
#include "backend/BattleDirectory.hpp"

namespace orv {
namespace {

using test::BackendFixture;

bool IsNameStart(char c) {
    // The cast matters because isalpha is undefined for negative values other than EOF, which a
    // plain char above 127 can become.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c));
}
// A metric (or, without colons, label) name at the front of `s`; its length, 0 when none.
size_t NameLength(std::string_view s, bool label) {
    size_t n = 0;
    // The first character may not be a digit, so "9a" gives 0. In label mode the scan stops at a
    // colon, so "a:b" gives 1 and the caller then fails to find the =" it expects.
    while (n < s.size() && (n == 0 ? IsNameStart(s[n]) : IsNameChar(s[n])) &&
           !(label && s[n] == ':'))
        ++n;
    return n;
}

// One sample line of the text format: name, labels ("" or "{...}") and value.
bool ParseSample(std::string_view line, std::string& name, std::string& labels, double& value) {
    const size_t n = NameLength(line, false);
    if (n == 0) return false;
    name = std::string(line.substr(0, n));
    std::string_view rest = line.substr(n);
    labels.clear();
    if (!rest.empty() && rest.front() == '{') {
        // Each pass reads one name="value" pair. For {le="0.1"} the name starts at 1 and the value
        // at 5, the closing quote is at 8 and the brace at 9, so labels takes 10 characters.
        size_t i = 1;
        for (;;) {
            const size_t l = NameLength(rest.substr(i), true);
            // i never exceeds the length here, so substr cannot throw; at the end it yields an
            // empty view and a length of 0. An empty {} and a comma before the brace are rejected
            // the same way.
            if (l == 0 || rest.substr(i + l, 2) != "=\"") return false;
            i += l + 2;
            while (i < rest.size() && rest[i] != '"') i += rest[i] == '\\' ? 2 : 1;
            // Catches a value without a closing quote, including one that ends in a backslash,
            // where the two-character step may pass the end.
            if (i >= rest.size()) return false;
            ++i;
            if (i < rest.size() && rest[i] == ',') {
                ++i;
                continue;
            }
            if (i < rest.size() && rest[i] == '}') break;
            return false;
        }
        labels = std::string(rest.substr(0, i + 1));
        rest = rest.substr(i + 1);
    }
    // Needs one space and at least one character after it.
    if (rest.size() < 2 || rest.front() != ' ') return false;
    const std::string number(rest.substr(1));
    // The special values are matched by their exact spelling before strtod, which would also
    // accept other spellings of them.
    if (number == "+Inf" || number == "-Inf" || number == "NaN") {
        value = number == "NaN" ? std::nan("") : (number[0] == '-' ? -1 : 1) * HUGE_VAL;
        return true;
    }
    char* end = nullptr;
    value = std::strtod(number.c_str(), &end);
    // strtod must consume the whole text, so a timestamp after the value is refused. It also skips
    // leading blanks, hence the separate check that rejects a second space.
    return end && *end == '\0' && !number.empty() && number[0] != ' ';
}

// Every line of a scrape, checked against the text format; the samples by name and labels.
std::map<std::string, double> ParseExposition(const std::string& text) {
    std::map<std::string, double> out;
    std::map<std::string, std::string> types;
    std::istringstream in(text);
    std::string line;
    EXPECT_FALSE(text.empty());
    // The format requires a newline at the end of the last line, which getline alone would not
    // notice.
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    while (std::getline(in, line)) {
        if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) {
            // Both prefixes are 7 characters long. What follows is the metric's name and then its
            // type or the first word of its help text.
            std::istringstream words(line.substr(7));
            std::string name, rest;
            words >> name >> rest;
            EXPECT_TRUE(NameLength(name, false) == name.size() && !name.empty()) << line;
            EXPECT_FALSE(rest.empty()) << line;
            // The third character tells "# TYPE" from "# HELP"; only a type line registers the
            // name as a family.
            if (line[2] == 'T') {
                EXPECT_TRUE(rest == "counter" || rest == "gauge" || rest == "histogram" ||
                            rest == "summary" || rest == "untyped")
                    << line;
                types[name] = rest;
            }
            continue;
        }
        std::string name, labels;
        double value = 0;
        if (!ParseSample(line, name, labels, value)) {
            // Records the failure and carries on, so a single scrape reports all its bad lines. A
            // fatal assertion could not be used in a function that returns a value.
            ADD_FAILURE() << "not a sample or a comment: " << line;
            continue;
        }
        // Histogram samples carry a suffix that their TYPE line lacks: x_count belongs to family
        // x. The suffix is stripped only while the name is not a known family, so a metric whose
        // own name ends in _count keeps it.
        std::string family = name;
        for (std::string suffix : {"_bucket", "_sum", "_count"})
            if (!types.contains(family) && family.ends_with(suffix))
                family = family.substr(0, family.size() - suffix.size());
        EXPECT_TRUE(types.contains(family)) << "no TYPE before " << line;
        EXPECT_FALSE(out.contains(name + labels)) << "twice: " << line;
        // The key is the name followed by the labels exactly as printed, so lookups must repeat
        // their order and quoting.
        out[name + labels] = value;
    }
    return out;
}

BackendConfig WithMetrics(std::string host = "127.0.0.1") {
    BackendConfig c;
    c.metricsHost = std::move(host);
    // Port 0 asks for any free port; the tests read the real one from metricsPort() after the
    // start.
    c.metricsPort = 0;
    // A low burst lets the scrape test trip the login limit with a handful of requests.
    c.loginAttemptBurst = 3;
    c.loginAttemptsPerMinute = 1;
    return c;
}

std::string Scrape(const std::string& host, int port, int* status = nullptr) {
    httplib::Client c(host, port);
    auto r = c.Get("/metrics");
    // -1 marks a scrape with no reply at all, which no HTTP status can be confused with.
    if (status) *status = r ? r->status : -1;
    return r ? r->body : "";
}

const char* kSave =
    "choosechar=1&SLVL=20&money=5&LASERLVL=1&MAXHPLVL=2&SPEEDLVL=3&LASERSPEEDLVL=4&DAMAGELVL=5"
    "&ENERGYLVL=6&PNPost=Ann&RELODINGLVL=7&AllShipBuyChecker=";

TEST(BackendMetrics, ScrapesParseAndMoveWithRequests) {
    BackendFixture b(WithMetrics());
    ASSERT_TRUE(b.started());
    const int port = b.server().metricsPort();
    ASSERT_GT(port, 0);
    ASSERT_NE(port, b.server().port());
    int status = 0;
    const auto before = ParseExposition(Scrape("127.0.0.1", port, &status));
    EXPECT_EQ(status, 200);
    // at() throws when the key is missing, so this also demands that the counter is exported, as
    // zero, before the first save.
    EXPECT_EQ(before.at("orvane_backend_saves_total{result=\"ok\"}"), 0);
    EXPECT_EQ(before.at("orvane_backend_database_up"), 1);

    ASSERT_EQ(b.Register("ann%40x.org", "pw", "Ann"), "New User created successfully");
    const std::string cookie = b.Login("ann%40x.org", "pw");
    ASSERT_FALSE(cookie.empty());
    EXPECT_EQ(b.Post("/Orvane/SaveData.php", kSave, cookie)->status, 200);
    EXPECT_EQ(b.Post("/Orvane/SaveData.php", kSave)->status, 403);  // no session
    // Ann's login has used one of the three tokens, so of these four some must be refused. The
    // check below asks for at least one.
    for (int i = 0; i < 4; ++i)
        (void)b.Post("/Orvane/checkpass.php", "EmailPost=x%40y&PasswordPost=z");
    (void)b.Get("/no/such/path/" + std::to_string(std::rand()));

    // A snapshot: the requests made after it, such as the 404 for /metrics on the game's port, do
    // not disturb the counts compared below.
    const auto after = ParseExposition(Scrape("127.0.0.1", port));
    EXPECT_EQ(after.at("orvane_backend_saves_total{result=\"ok\"}"), 1);
    EXPECT_EQ(after.at("orvane_backend_saves_total{result=\"refused\"}"), 1);
    EXPECT_EQ(
        after.at("orvane_backend_requests_total{route=\"/Orvane/SaveData.php\",status=\"200\"}"),
        1);
    EXPECT_EQ(
        after.at("orvane_backend_requests_total{route=\"/Orvane/SaveData.php\",status=\"403\"}"),
        1);
    // Invented paths share one label.
    EXPECT_EQ(after.at("orvane_backend_requests_total{route=\"other\",status=\"404\"}"), 1);
    EXPECT_GE(after.at("orvane_backend_rate_limited_total{limit=\"login_attempts\"}"), 1);
    // The failed and refused logins must not create sessions; only Ann's did.
    EXPECT_EQ(after.at("orvane_backend_sessions_created_total"), 1);
    EXPECT_EQ(after.at("orvane_backend_sessions_live"), 1);
    const std::string saves = "orvane_backend_request_duration_seconds_";
    // Two saves were sent, one accepted and one refused, and the duration histogram counts both.
    // Its +Inf bucket holds every observation, so it must equal the count.
    EXPECT_EQ(after.at(saves + "count{route=\"/Orvane/SaveData.php\"}"), 2);
    EXPECT_EQ(after.at(saves + "bucket{route=\"/Orvane/SaveData.php\",le=\"+Inf\"}"), 2);
    EXPECT_GT(after.at(saves + "sum{route=\"/Orvane/SaveData.php\"}"), 0);
    // Buckets are cumulative.
    double last = 0;
    // The bounds are listed in rising order, so each bucket must hold at least as many requests as
    // the one before it.
    for (const char* le : {"0.001", "0.01", "0.1", "1", "10", "+Inf"}) {
        const double v =
            after.at(saves + "bucket{route=\"/Orvane/SaveData.php\",le=\"" + le + "\"}");
        EXPECT_GE(v, last) << le;
        last = v;
    }
    // The game's port does not serve metrics, nor the metrics port the game.
    EXPECT_EQ(b.Get("/metrics")->status, 404);
    httplib::Client m("127.0.0.1", port);
    // /healthz exists on the game's port, so a 404 here shows that the two listeners keep separate
    // routes.
    EXPECT_EQ(m.Get("/healthz")->status, 404);
}

// This machine's first non-loopback IPv4 address, or "".
std::string OutsideAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    std::string found;
    for (ifaddrs* i = list; i && found.empty(); i = i->ifa_next) {
        // getifaddrs may list an interface with no address, so the pointer is tested before the
        // family is read.
        if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
        char buf[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, buf, sizeof buf);
        if (!std::string(buf).starts_with("127.")) found = buf;
    }
    // Frees the whole list at once; found is a copy and stays valid.
    freeifaddrs(list);
    return found;
}

TEST(BackendMetrics, PeersFromElsewhereAreRefusedUnlessAllowed) {
    const std::string outside = OutsideAddress();
    if (outside.empty()) GTEST_SKIP() << "no non-loopback IPv4 address on this machine";
    {
        // Listening on all interfaces makes the port reachable at the outside address. A
        // connection to that address comes from it as well, so the server sees a peer that is not
        // loopback although the client is on the same machine.
        BackendFixture b(WithMetrics("0.0.0.0"));
        ASSERT_TRUE(b.started());
        int status = 0;
        const std::string body = Scrape(outside, b.server().metricsPort(), &status);
        EXPECT_EQ(status, 403);
        // The refusal must not carry any metrics in its body.
        EXPECT_EQ(body.find("orvane_backend"), std::string::npos);
        Scrape("127.0.0.1", b.server().metricsPort(), &status);
        EXPECT_EQ(status, 200);
    }
    BackendConfig open = WithMetrics("0.0.0.0");
    // The only setting that differs from the first server, so it alone turns the 403 into a 200.
    open.metricsAllowRemote = true;
    BackendFixture b(open);
    ASSERT_TRUE(b.started());
    int status = 0;
    ParseExposition(Scrape(outside, b.server().metricsPort(), &status));
    EXPECT_EQ(status, 200);
}

TEST(BackendMetrics, OnlyATrustedProxyNamesTheClient) {
    BackendConfig c;
    c.loginAttemptBurst = 2;
    c.loginAttemptsPerMinute = 1;
    c.trustedProxies = {"127.0.0.1"};
    BackendFixture b(c);
    ASSERT_TRUE(b.started());
    auto login = [&](const std::string& forwardedFor) {
        httplib::Client client("127.0.0.1", b.server().port());
        return client
            .Post("/Orvane/checkpass.php", {{"X-Forwarded-For", forwardedFor}},
                  "EmailPost=x%40y&PasswordPost=z", "application/x-www-form-urlencoded")
            ->status;
    };
    // Two clients behind the proxy each have a bucket of their own.
    for (const char* client : {"203.0.113.5", "203.0.113.6"}) {
        // Two tokens for each address: two logins pass and the third is refused. The second client
        // then starts with a full bucket, although both arrive over the same peer address.
        EXPECT_EQ(login(client), 200);
        EXPECT_EQ(login(client), 200);
        EXPECT_EQ(login(client), 429) << client;
    }
    // A client cannot pick its address: the proxy appends the one it saw, and that counts.
    EXPECT_EQ(login("198.51.100.1, 203.0.113.5"), 429);
    EXPECT_EQ(login("not an address"), 200);  // believed nothing: the proxy's own bucket
    EXPECT_NE(b.log().Text().find("from 203.0.113.5"), std::string::npos);

    // Without the proxy trusted, the header changes nothing.
    BackendConfig plain;
    plain.loginAttemptBurst = 2;
    plain.loginAttemptsPerMinute = 1;
    BackendFixture p(plain);
    ASSERT_TRUE(p.started());
    int refused = 0;
    for (int i = 0; i < 3; ++i) {
        httplib::Client client("127.0.0.1", p.server().port());
        auto r = client.Post("/Orvane/checkpass.php",
                             {{"X-Forwarded-For", "203.0.113." + std::to_string(i)}},
                             "EmailPost=x%40y&PasswordPost=z", "application/x-www-form-urlencoded");
        refused += r->status == 429;
    }
    EXPECT_EQ(refused, 1);
}

TEST(BattleRoute, HandsLoggedInPlayersTheListedServersInTurn) {
    BackendConfig c;
    c.battleServers = {"battle-1.example:7777", "10.0.0.2:7001"};
    BackendFixture b(c);
    ASSERT_TRUE(b.started());
    // The session is checked first: without a cookie the answer is 403 even though servers are
    // listed.
    EXPECT_EQ(b.Get("/battle")->status, 403);
    ASSERT_EQ(b.Register("ann%40x.org", "pw", "Ann"), "New User created successfully");
    const std::string cookie = b.Login("ann%40x.org", "pw");
    std::vector<std::string> got;
    // Three requests for two servers, so the last one shows the turn going back to the start of
    // the list.
    for (int i = 0; i < 3; ++i) {
        auto r = b.Get("/battle", cookie);
        ASSERT_EQ(r->status, 200);
        got.push_back(r->body);
    }
    EXPECT_EQ(got, (std::vector<std::string>{"battle-1.example:7777", "10.0.0.2:7001",
                                             "battle-1.example:7777"}));
    BackendFixture none;
    ASSERT_TRUE(none.started());
    ASSERT_EQ(none.Register("bo%40x.org", "pw", "Bo"), "New User created successfully");
    // With a valid session but no battle servers configured the answer is 404, distinct from the
    // 403 for a player who is not logged in.
    EXPECT_EQ(none.Get("/battle", none.Login("bo%40x.org", "pw"))->status, 404);
}

TEST(BattleRoute, AsksTheAllocatorAndRefusesWhatItCannotUse) {
    httplib::Server allocator;
    std::string reply, lastRequest;
    int replyStatus = 200;
    // Guards reply, replyStatus and lastRequest, which the test thread and the allocator's handler
    // threads share.
    std::mutex mutex;
    allocator.Post("/gameserverallocation",
                   [&](const httplib::Request& req, httplib::Response& res) {
                       std::lock_guard lock(mutex);
                       lastRequest = req.body;
                       res.status = replyStatus;
                       res.set_content(reply, "application/json");
                   });
    // Binding comes before the thread starts because the port is needed for the allocator's URL
    // below.
    const int port = allocator.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { allocator.listen_after_bind(); });
    while (!allocator.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    BackendConfig c;
    // A listed server is configured as well, to show that the allocator takes precedence and that
    // its failures give 503 instead of falling back to the list.
    c.battleServers = {"unused:1"};
    c.battleAllocator = "http://127.0.0.1:" + std::to_string(port) + "/gameserverallocation";
    BackendFixture b(c);
    ASSERT_TRUE(b.started());
    ASSERT_EQ(b.Register("ann%40x.org", "pw", "Ann"), "New User created successfully");
    const std::string cookie = b.Login("ann%40x.org", "pw");
    // Each row is the allocator's status and reply, then the status and body the player should
    // get; a null body is not compared. The refused replies include a line break inside the
    // address, a port above 65535 and an empty port list.
    const struct {
        int status;
        const char* reply;
        int want;
        const char* body;
    } cases[] = {
        {200,
         R"({"gameServerName":"orvane-battle-x1","ports":[{"name":"battle","port":7342}],)"
         R"("address":"192.0.2.10","nodeName":"node-1"})",
         200, "192.0.2.10:7342"},
        {429, R"({"error":"no available GameServer"})", 503, nullptr},  // fleet exhausted
        {200, R"({"ports":[{"port":7342}],"address":"evil\r\nhost"})", 503, nullptr},
        {200, R"({"ports":[{"port":70000}],"address":"192.0.2.10"})", 503, nullptr},
        {200, R"({"ports":[],"address":"192.0.2.10"})", 503, nullptr},
        {200, "not json", 503, nullptr},
    };
    for (const auto& k : cases) {
        {
            // The lock must be released before the request below: the handler takes the same mutex
            // on another thread while this one waits for the answer.
            std::lock_guard lock(mutex);
            replyStatus = k.status;
            reply = k.reply;
        }
        auto r = b.Get("/battle", cookie);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, k.want) << k.reply;
        if (k.body) {
            EXPECT_EQ(r->body, k.body);
        }
    }
    {
        std::lock_guard lock(mutex);
        // The handler kept the last request it was sent, which must select the fleet by this
        // label.
        EXPECT_NE(lastRequest.find("\"agones.dev/fleet\":\"orvane-battle\""), std::string::npos)
            << lastRequest;
    }
    // stop() makes listen_after_bind return, so the join can finish. The thread must be joined
    // before its destructor runs, or the program would terminate.
    allocator.stop();
    serving.join();
    // An allocator that is gone is a 503, not a hang.
    auto r = b.Get("/battle", cookie);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 503);
}

}  // namespace
}  // namespace orv
