// orvane-server as an operator runs it: a config file, a private battle, the message of the
// day, status, kick and ban from the console and the admin socket, health and metrics over
// HTTP, and a JSON log, against the real server process with headless bots.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "BattleRun.hpp"
#include "ChildProcess.hpp"
#include "TempDir.hpp"

namespace orv::test {
namespace {

/// A plain HTTP/1.0 GET on 127.0.0.1: the status code and the body.
std::pair<int, std::string> HttpGet(int port, const std::string& path) {
    // Status 0 stands for no usable answer: the body is then empty when the socket, the connect or
    // the send failed, and holds the raw bytes when what came back was not a full HTTP response.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) close(fd);
        return {0, ""};
    }
    // Bounds each read to five seconds, so a server that accepts but never answers or closes ends
    // the loop below with an error instead of hanging the test.
    timeval timeout{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
    // would kill the whole test process.
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) < 0) {
        close(fd);
        return {0, ""};
    }
    std::string response;
    char buffer[4096];
    // The request is HTTP/1.0 without keep-alive, so the server closing the connection marks the
    // end of the response and no Content-Length is read.
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) response.append(buffer, n);
    close(fd);
    const auto bodyAt = response.find("\r\n\r\n");
    // "HTTP/1.0 200" is 12 characters, the least that holds a status code. The code starts at
    // offset 9, after "HTTP/1.0 ", and atoi stops at the blank behind it.
    if (response.size() < 12 || bodyAt == std::string::npos) return {0, response};
    return {std::atoi(response.c_str() + 9), response.substr(bodyAt + 4)};
}

bool IsNameStart(char c) {
    // The cast matters because isalpha is undefined for a negative char, which a byte above 127
    // can be where char is signed.
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || c == ':';
}
bool IsNameChar(char c) {
    return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c));
}
/// Reads a metric or label name at `at`; false when there is none.
bool ReadName(const std::string& s, std::size_t& at, bool label) {
    // On false `at` has not moved. On true it stands on the first character after the name, at
    // most at s.size(), which lets callers pass it on to compare() without an out_of_range
    // exception. A colon may open a metric name but not a label name.
    if (at >= s.size() || !IsNameStart(s[at]) || (label && s[at] == ':')) return false;
    while (at < s.size() && IsNameChar(s[at])) ++at;
    return true;
}
/// One sample line: `name{label="value",...} number`.
bool IsSample(const std::string& line) {
    // One index walks the line from left to right. For `x_total{kind="a"} 2` it stops at the brace
    // after the name, goes through the label pairs to the closing brace, then needs a blank, and
    // the text "2" must be a number to its last character.
    std::size_t at = 0;
    if (!ReadName(line, at, false)) return false;
    if (at < line.size() && line[at] == '{') {
        ++at;
        while (at < line.size() && line[at] != '}') {
            // Moves past the label name and demands `="` right behind it, so an unquoted value or
            // a missing equals sign is refused.
            if (!ReadName(line, at, true) || line.compare(at, 2, "=\"") != 0) return false;
            // A backslash skips the character after it, so an escaped quote does not end the
            // value. A backslash at the very end can push `at` beyond the size, which is why the
            // check below is >= and not ==.
            for (at += 2; at < line.size() && line[at] != '"'; ++at)
                if (line[at] == '\\') ++at;
            if (at >= line.size()) return false;
            ++at;
            // The comma is optional here, so a trailing one before the closing brace passes too.
            if (at < line.size() && line[at] == ',') ++at;
        }
        if (at >= line.size()) return false;
        ++at;
    }
    if (at >= line.size() || line[at] != ' ') return false;
    const std::string value = line.substr(at + 1);
    if (value == "+Inf" || value == "-Inf" || value == "NaN") return true;
    char* end = nullptr;
    std::strtod(value.c_str(), &end);
    // strtod must consume the whole rest, so "12ms" fails, and so does a timestamp after the
    // value. The empty check is needed because strtod on an empty string leaves `end` at the
    // start, which would equal the end.
    return !value.empty() && end == value.c_str() + value.size();
}

/// Every line of a Prometheus text exposition, checked: comments are HELP or TYPE lines,
/// samples are `name{labels} value`. Returns the samples by name and labels; a bad line
/// fails the test.
std::map<std::string, double> ParsePrometheus(const std::string& text) {
    std::map<std::string, double> out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.starts_with("#")) {
            // "# HELP " and "# TYPE " are both seven characters long, so the metric name starts at
            // index 7. The prefix test comes first in the condition, so ReadName only runs on a
            // line that has it. A blank and at least one more character must follow the name.
            std::size_t at = 7;
            const bool ok = (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) &&
                            ReadName(line, at, false) && at + 1 < line.size() && line[at] == ' ';
            EXPECT_TRUE(ok) << line;
            continue;
        }
        if (!IsSample(line)) {
            // Not fatal, so a single run reports each malformed line rather than just the first.
            ADD_FAILURE() << "not a Prometheus sample: " << line;
            continue;
        }
        // Label values may hold blanks, so the split is at the last one. The key keeps its labels
        // as printed, for example `orvane_server_joins_refused_total{reason="password"}`, and
        // lookups must spell it the same way; a repeated key keeps its last value.
        const auto space = line.rfind(' ');
        out[line.substr(0, space)] = std::strtod(line.c_str() + space + 1, nullptr);
    }
    // Also catches a failed HttpGet, whose empty body would otherwise pass as a page without bad
    // lines.
    EXPECT_FALSE(out.empty()) << text;
    return out;
}

// Each test gets its own fixture object, hence its own directory and port, and everything it
// starts shares them. Reports are found by bot name, so a second run under the same name in one
// test uses the same report path as the first.
class OperatorServer : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no process is started
        // without a directory or a port.
        ASSERT_FALSE(dir_.path().empty());
        port_ = FreeUdpPort();
        ASSERT_GT(port_, 0);
    }

    /// A headless bot that joins the dedicated server and stays up to `seconds`.
    std::vector<std::string> Bot(const std::string& name, double seconds,
                                 std::vector<std::string> extra = {}) {
        std::vector<std::string> a =
            BattleRunArgs(ORVANE_GAME_BINARY, dir_.path(), name, "0:1", seconds);
        // The session option and its two values must stay the last three arguments when `extra` is
        // empty: the game-hosting test cuts exactly three off the end to put in a session of its
        // own.
        a.insert(a.end(), {"--profile", "MAXHPLVL=100", "--set", "SessionJoinTimeout=10",
                           "--session", "dedicated", "127.0.0.1:" + std::to_string(port_)});
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    std::string Report(const std::string& name) const { return ReportPath(dir_.path(), name); }
    nlohmann::json ReadReport(const std::string& name) const {
        return ReadReportAt(dir_.path(), name);
    }
    /// One admin command through the server's own client mode: its exit code and output.
    std::pair<int, std::string> Admin(const std::string& command) {
        ChildProcess client;
        std::vector<std::string> args = {ORVANE_SERVER_BINARY, "--admin", Socket()};
        // The command is split at white space, so "ban Ann" becomes two arguments and a name with
        // a blank in it cannot be passed this way.
        std::istringstream words(command);
        for (std::string w; words >> w;) args.push_back(w);
        // -1 marks a client that did not start, apart from the 0 and 3 the tests expect from one
        // that ran.
        if (!client.Start(args)) return {-1, ""};
        const int code = client.Wait(10);
        return {code, client.output()};
    }
    std::string Socket() const { return (dir_ / "admin.sock").string(); }
    std::string WriteConfig(const std::string& text) {
        const std::string path = (dir_ / "server.conf").string();
        // The temporary stream is closed at the end of this statement, so the text is on file
        // before the mode is set and before a server reads it. Opening truncates, so a second call
        // replaces the earlier config.
        std::ofstream(path) << text;
        // Owner only, since the text may hold the battle's password.
        chmod(path.c_str(), 0600);
        return path;
    }

    TempDir dir_{"operator"};
    int port_ = 0;
};

// Runs one server through a whole private battle: one pilot is admitted and two are refused, then
// the same facts are checked in the status line, the metrics, the bots' reports and finally the
// complete log.
TEST_F(OperatorServer, APrivateBattleGreetsTheRightPasswordRefusesTheRestAndReportsItAll) {
    const int metricsPort = FreeLoopbackPort(SOCK_STREAM);
    ASSERT_GT(metricsPort, 0);
    const std::string config = WriteConfig(
        "# a private battle\n"
        "port = " +
        std::to_string(port_) +
        "\n"
        "bind = 127.0.0.1\n"
        "password = open sesame\n"
        "motd = Welcome to the test battle\n"
        "stats-every = 0\n"
        "log-format = json\n"
        "metrics = 127.0.0.1:" +
        std::to_string(metricsPort) + "\n");
    ChildProcess server;
    ASSERT_TRUE(server.Start({ORVANE_SERVER_BINARY, "--config", config}, true));
    ASSERT_TRUE(server.ReadFor(10, "listening on UDP port")) << server.output();
    EXPECT_EQ(HttpGet(metricsPort, "/healthz"), std::make_pair(200, std::string("ok\n")));
    EXPECT_EQ(HttpGet(metricsPort, "/nothing").first, 404);

    ChildProcess ann, bo, cy;
    ASSERT_TRUE(ann.Start(Bot("Ann", 60, {"--set", "SessionPassword=open sesame"})));
    // One letter short of the real password, so a comparison that accepts a prefix would let Bo
    // in.
    ASSERT_TRUE(bo.Start(Bot("Bo", 60, {"--set", "SessionPassword=open sesam"})));
    // Cy sends no password at all and must get a different reason from Bo's wrong one.
    ASSERT_TRUE(cy.Start(Bot("Cy", 60)));
    // Refused by the relay, they give up at once with the reason (the battle never started).
    EXPECT_EQ(bo.Wait(30), 5) << bo.output();
    EXPECT_EQ(cy.Wait(30), 5) << cy.output();
    EXPECT_NE(ReadReport("Bo")["sessionMessage"].get<std::string>().find("wrong password"),
              std::string::npos);
    EXPECT_NE(ReadReport("Cy")["sessionMessage"].get<std::string>().find("a password is needed"),
              std::string::npos);
    // The log is JSON here, so the quotes around the name are printed with a backslash before
    // each. The ban test, with the plain log, looks for the same line without them.
    ASSERT_TRUE(server.ReadFor(20, "Player 1 joined: \\\"Ann\\\" from 127.0.0.1:"))
        << server.output();
    ASSERT_TRUE(ann.ReadFor(20, "From the server: Welcome to the test battle")) << ann.output();

    // The status line on the console, in the log's format.
    ASSERT_TRUE(server.Input("status\n"));
    ASSERT_TRUE(server.ReadFor(10, "[Relay] Status: 1 players")) << server.output();
    // Waits for text that is not expected, which gives the rest of the status line time to arrive;
    // the result is ignored on purpose.
    server.ReadFor(0.3, "never appears");

    // Metrics: every line well formed, and the figures move while the battle runs.
    const auto first = ParsePrometheus(HttpGet(metricsPort, "/metrics").second);
    // Lets the battle run for a second between the two scrapes, so the counters compared below
    // have time to grow.
    ann.ReadFor(1.0, "never appears");
    const auto second = ParsePrometheus(HttpGet(metricsPort, "/metrics").second);
    EXPECT_EQ(second.at("orvane_server_players"), 1);
    EXPECT_GT(second.at("orvane_server_objects"), 0);
    // Two refusals, Bo's and Cy's. at() throws when a metric is missing, so a renamed one fails
    // the test instead of reading as zero.
    EXPECT_EQ(second.at("orvane_server_joins_refused_total{reason=\"password\"}"), 2);
    EXPECT_EQ(second.at("orvane_server_refusals_total{kind=\"malformed\"}"), 0);
    for (const char* moving :
         {"orvane_server_datagrams_received_total", "orvane_server_datagrams_sent_total",
          "orvane_server_sent_bytes_total", "orvane_server_step_seconds_count"})
        EXPECT_GT(second.at(moving), first.at(moving)) << moving;
    // Histogram buckets are cumulative, so the +Inf bucket must equal the number of observations.
    // Both figures come from the same scrape, since two scrapes of a running server would differ.
    EXPECT_EQ(second.at("orvane_server_step_seconds_bucket{le=\"+Inf\"}"),
              second.at("orvane_server_step_seconds_count"));

    // Kicked from the console: Ann's battle ends with the reason, the server says who went.
    ASSERT_TRUE(server.Input("kick ann\n"));
    // A pilot removed during the battle exits with 6, while one refused at the door exits with 5.
    EXPECT_EQ(ann.Wait(20), 6) << ann.output();
    EXPECT_EQ(ReadReport("Ann")["sessionMessage"],
              "Removed from the battle: kicked by the operator");
    const auto annReport = ReadReport("Ann");
    // Stays false when the report has no ship of Ann's, so a missing ship fails just as a missing
    // greeting does.
    bool greeted = false;
    for (const auto& ship : annReport["ships"])
        if (ship["NetworkPlayerName"] == "Ann")
            greeted = ship["log"].get<std::string>().find("[Server] Welcome to the test battle") !=
                      std::string::npos;
    EXPECT_TRUE(greeted) << annReport.dump(2);
    ASSERT_TRUE(server.ReadFor(10, "was removed (kicked by the operator)")) << server.output();

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(10), 0) << server.output();
    // Every line the server printed is one JSON object; the password is in none of them.
    std::istringstream lines(server.output());
    int count = 0;
    bool sawStatus = false;
    for (std::string line; std::getline(lines, line); ++count) {
        // Parsing without exceptions gives a discarded value for bad JSON, which is not an object,
        // so the assertion below fails and prints the offending line.
        const auto j = nlohmann::json::parse(line, nullptr, false);
        ASSERT_TRUE(j.is_object()) << line;
        ASSERT_TRUE(j["time"].is_string() && j["level"].is_string() && j["message"].is_string())
            << line;
        const std::string message = j["message"];
        if (message.starts_with("[Relay] Status: 1 players, ")) {
            sawStatus = true;
            EXPECT_NE(message.find("\"Ann\" (#1 127.0.0.1:"), std::string::npos) << message;
            EXPECT_NE(message.find(" ms, loss "), std::string::npos) << message;
            // The same two refusals as in the metrics, so both views of the counter must agree.
            EXPECT_NE(message.find("refusedPassword=2"), std::string::npos) << message;
        }
        EXPECT_EQ(line.find("sesame"), std::string::npos) << line;
    }
    // Without a minimum count, empty output would pass the loop above without a single check.
    EXPECT_GT(count, 5);
    EXPECT_TRUE(sawStatus) << server.output();
}

// Follows one ban through its life: given by name, applied by address, written to the file,
// enforced on a return, loaded by a second server and lifted again.
TEST_F(OperatorServer, ABanFromTheAdminSocketRemovesThePilotRefusesItsReturnAndIsKept) {
    const std::string bans = (dir_ / "bans.txt").string();
    ChildProcess server;
    ASSERT_TRUE(server.Start({ORVANE_SERVER_BINARY, "--port", std::to_string(port_), "--bind",
                              "127.0.0.1", "--stats-every", "0", "--admin-socket", Socket(),
                              "--bans-file", bans, "--console", "off"}));
    ASSERT_TRUE(server.ReadFor(10, "Admin commands on")) << server.output();
    struct stat st {};
    ASSERT_EQ(stat(Socket().c_str(), &st), 0);
    // The mask drops the file type bits, leaving the permissions: only the owner may connect and
    // give commands.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ChildProcess ann;
    ASSERT_TRUE(ann.Start(Bot("Ann", 60)));
    ASSERT_TRUE(server.ReadFor(20, "Player 1 joined: \"Ann\" from 127.0.0.1:")) << server.output();
    auto [code, status] = Admin("status");
    EXPECT_EQ(code, 0) << status;
    EXPECT_NE(status.find("[Relay] Status: 1 players"), std::string::npos) << status;
    EXPECT_NE(status.find("\"Ann\" (#1 127.0.0.1:"), std::string::npos) << status;
    // Exit code 3 covers a known command that finds no such pilot as well as, below, a command
    // that does not exist.
    EXPECT_EQ(Admin("kick Nobody").first, 3);
    EXPECT_EQ(Admin("frobnicate").first, 3);

    auto [banCode, banned] = Admin("ban Ann");
    EXPECT_EQ(banCode, 0) << banned;
    EXPECT_NE(banned.find("banned 127.0.0.1"), std::string::npos) << banned;
    EXPECT_EQ(ann.Wait(20), 6) << ann.output();
    EXPECT_EQ(ReadReport("Ann")["sessionMessage"],
              "Removed from the battle: banned by the operator");
    // Compared whole, so the list must hold this one address and nothing else.
    EXPECT_EQ(Admin("bans").second, "127.0.0.1\n");
    std::ifstream kept(bans);
    std::stringstream keptText;
    keptText << kept.rdbuf();
    // The line breaks on both sides demand a line of its own, so the address inside a longer line
    // would not count.
    EXPECT_NE(keptText.str().find("\n127.0.0.1\n"), std::string::npos) << keptText.str();

    // Back again from the same address: refused at the handshake, with the reason.
    ChildProcess again;
    ASSERT_TRUE(again.Start(Bot("Ann", 60)));
    EXPECT_EQ(again.Wait(30), 5) << again.output();
    EXPECT_NE(ReadReport("Ann")["sessionMessage"].get<std::string>().find("banned"),
              std::string::npos);
    server.Signal(SIGTERM);
    // The first server must be gone before the second starts, as both use the same port, socket
    // path and bans file.
    EXPECT_EQ(server.Wait(10), 0) << server.output();

    // The ban outlives the server; lifted, the pilot is welcome again.
    ChildProcess second;
    ASSERT_TRUE(
        second.Start({ORVANE_SERVER_BINARY, "--port", std::to_string(port_), "--bind", "127.0.0.1",
                      "--admin-socket", Socket(), "--bans-file", bans, "--console", "off"}));
    ASSERT_TRUE(second.ReadFor(10, "Admin commands on")) << second.output();
    // Nothing has been banned on this server, so the address can only have come from the file.
    EXPECT_EQ(Admin("bans").second, "127.0.0.1\n");
    EXPECT_EQ(Admin("unban 127.0.0.1").first, 0);
    ChildProcess welcome;
    // Three seconds are enough to join; the bot then ends by itself with 0, where a refused one
    // would give 5.
    ASSERT_TRUE(welcome.Start(Bot("Ann", 3)));
    EXPECT_EQ(welcome.Wait(40), 0) << welcome.output();
    EXPECT_TRUE(second.ReadFor(5, "Player 1 joined: \"Ann\"")) << second.output();
}

// Here a game process hosts and no dedicated server runs, yet the password must be enforced with
// the same exit code and the same reason.
TEST_F(OperatorServer, AGameHostingWithAPasswordHoldsAPrivateBattle) {
    auto game = [&](const std::string& name, const std::string& session,
                    const std::string& password, double seconds) {
        std::vector<std::string> a = Bot(name, seconds);
        // Drops the option, the mode and the address that Bot puts last. This holds only because
        // Bot is called without extra arguments.
        a.resize(a.size() - 3);  // not the dedicated server
        a.insert(a.end(), {"--set", "SessionPort=" + std::to_string(port_), "--session", session});
        if (session == "join") a.push_back("127.0.0.1:" + std::to_string(port_));
        if (!password.empty()) a.insert(a.end(), {"--set", "SessionPassword=" + password});
        return a;
    };
    ChildProcess ann, bo, cy;
    ASSERT_TRUE(ann.Start(game("Ann", "host", "tea for two", 30)));
    // The host has to be up before anyone joins, or Bo could fail for want of a battle rather than
    // for the wrong password.
    ASSERT_TRUE(ann.ReadFor(20, "Hosting battle as player")) << ann.output();
    ASSERT_TRUE(bo.Start(game("Bo", "join", "coffee", 30)));
    EXPECT_EQ(bo.Wait(30), 5) << bo.output();
    EXPECT_NE(ReadReport("Bo")["sessionMessage"].get<std::string>().find("wrong password"),
              std::string::npos);
    ASSERT_TRUE(cy.Start(game("Cy", "join", "tea for two", 3)));
    // Cy becomes player 2 although Bo tried first, so a refused join uses up no player number.
    EXPECT_TRUE(cy.ReadFor(30, "In battle as player 2")) << cy.output();
    EXPECT_EQ(cy.Wait(30), 0) << cy.output();
    ann.Signal(SIGTERM);
    EXPECT_EQ(ann.Wait(20), 0) << ann.output();
    EXPECT_EQ(ann.output().find("tea for two"), std::string::npos);
}

// Each bad start must exit with 2 and print exactly one line naming the problem; afterwards the
// help text and the precedence of options are checked.
TEST_F(OperatorServer, ABadConfigOrAPasswordOnTheCommandLineStopsWithOneClearLine) {
    struct Case {
        std::string config;  // the file's text; empty: none
        std::vector<std::string> flags;
        std::string expected;
    };
    // The same path WriteConfig uses, needed here to build the expected messages. They give the
    // line counted from 1, so the unknown key on the second line is reported as ":2:".
    const std::string file = (dir_ / "server.conf").string();
    const Case cases[] = {
        {"port = 7000\ncolour = red\n", {}, file + ":2: unknown key \"colour\""},
        {"max-players = 900\n", {}, file + ":1: max-players must be a number from 1 to 255"},
        {"metrics = somewhere\n", {}, "metrics must be HOST:PORT"},
        {"just words\n", {}, file + ":1: needs key = value"},
        {"", {"--password", "hunter2"}, "--password is not taken on the command line"},
        {"", {"--password-file", file + ".missing"}, "cannot read the password file"},
        {"", {"--log-format", "xml"}, "--log-format must be text or json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        std::vector<std::string> args = {ORVANE_SERVER_BINARY};
        if (!c.config.empty()) {
            // Replaces the file of the case before, so cases cannot mix. Cases without text pass
            // no --config, and a file left behind has no effect on them.
            WriteConfig(c.config);
            args.insert(args.end(), {"--config", file});
        }
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        ChildProcess server;
        ASSERT_TRUE(server.Start(args));
        EXPECT_EQ(server.Wait(10), 2) << server.output();
        EXPECT_NE(server.output().find(c.expected), std::string::npos) << server.output();
        // Counting line breaks catches a usage text or a second error printed after the first.
        EXPECT_EQ(std::count(server.output().begin(), server.output().end(), '\n'), 1)
            << server.output();
        // Matters for the case that gives the password as an argument: the refusal must not repeat
        // it.
        EXPECT_EQ(server.output().find("hunter2"), std::string::npos);
    }
    // The command line overrides the file; --help names the new options.
    ChildProcess help;
    ASSERT_TRUE(help.Start({ORVANE_SERVER_BINARY, "--help"}));
    EXPECT_EQ(help.Wait(10), 0);
    for (const char* option : {"--config", "--metrics HOST:PORT", "--log-format", "--admin-socket",
                               "--password-file", "--motd", "--bans-file"})
        EXPECT_NE(help.output().find(option), std::string::npos) << option;
    // The file asks for port 1 and the command line for the fixture's port, so the line awaited
    // below can only appear if the command line wins.
    WriteConfig("port = 1\nbind = 127.0.0.1\nstats-every = 0\n");
    ChildProcess overridden;
    ASSERT_TRUE(overridden.Start({ORVANE_SERVER_BINARY, "--config", file, "--port",
                                  std::to_string(port_), "--console", "off"}));
    EXPECT_TRUE(overridden.ReadFor(10, "listening on UDP port " + std::to_string(port_)))
        << overridden.output();
}

}  // namespace
}  // namespace orv::test
