// The headless battle runner's own inputs: the profile options, scripted input and the report.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "ChildProcess.hpp"
#include "TempDir.hpp"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Starts the game as a child process and judges it by its exit code, its printed output and the
// JSON report it writes. Run covers the common case of a headless battle played to its end. Tests
// that need a process to stay alive, or different base arguments, drive ChildProcess themselves
// and wait for a line of output before the next step. GoogleTest builds a new fixture for each
// test, so tests do not share a directory.
class BattleRunner : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test writes files under an
    // empty path.
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

    // Returns the path as a string, ready to stand in an argument list. The stream is a temporary,
    // closed at the end of its statement, so the text is on disk before a game is told to read it.
    // A second call with the same name replaces the file.
    std::string Write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p) << text;
        return p.string();
    }
    // In real time unless `fast`: a join over ENet needs real time to get its answer.
    int Run(std::vector<std::string> extra, std::string* output = nullptr, bool fast = true) {
        // Without `fast` the slot repeats --headless, which fills the place in the list without
        // asking for anything new.
        std::vector<std::string> args = {ORVANE_GAME_BINARY,
                                         "--headless",
                                         "--battle",
                                         fast ? "--fast" : "--headless",
                                         "--data-dir",
                                         (dir_ / "data").string(),
                                         "--session",
                                         "host",
                                         "--set",
                                         "SessionPort=" + std::to_string(FreeUdpPort())};
        // The caller's arguments come last because several tests give --session, --data-dir or
        // SessionPort again and count on the later value being used.
        args.insert(args.end(), extra.begin(), extra.end());
        ChildProcess p;
        if (!p.Start(args)) return -1;
        // A start that fails has already returned -1, which matches none of the exit codes the
        // tests expect, and leaves `output` as it was.
        const int rc = p.Wait(60);
        if (output) *output = p.output();
        return rc;
    }
    test::TempDir dir_{"runner"};
};

TEST_F(BattleRunner, ScriptedInputFliesAndFiresAndTheReportShowsIt) {
    // F is held for only 0.1 s, far less than the 9 s reload checked below, so one shot is
    // expected. W is held from 0.5 s to 1.5 s to give the ship its forward speed.
    const std::string input = Write("input.json", R"([
        {"t": 0.5, "key": "W", "down": true},
        {"t": 0.5, "key": "F", "down": true},
        {"t": 0.6, "key": "F", "down": false},
        {"t": 1.5, "key": "W", "down": false}
    ])");
    const std::string report = (dir_ / "report.json").string();
    std::string out;
    ASSERT_EQ(Run({"--name", "Ann", "--ship", "2:20", "--profile", "RELODINGLVL=10", "--profile",
                   "SPEEDLVL=4", "--input", input, "--steps", "150", "--report", report,
                   "--log-level", "debug"},
                  &out),
              0)
        << out;
    std::ifstream in(report);
    // With exceptions turned off, a missing or broken report gives a discarded value, which the
    // next line turns into a test failure instead of a throw.
    const auto r = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(r["scene"], 2);
    // Fatal, since the checks below index the first ship.
    ASSERT_EQ(r["ships"].size(), 1u);
    const auto& ship = r["ships"][0];
    EXPECT_EQ(ship["object"], "Ann");
    EXPECT_EQ(ship["template"], "Yamato20");
    EXPECT_EQ(ship["reloadTime"], 9.0);                     // 10 - 10 / 10
    EXPECT_EQ(ship["forceMagnitude"], 2.0);                 // 4 × 0.25 + 1 for a Yamato
    EXPECT_GT(ship["velocity"][2].get<double>(), 1.0);      // pushed forward by W
    // 150 steps make 3 s, so 2.5 s have passed since the shot: 9.0 - 2.5 = 6.5. The tolerance of
    // 0.1 s is five steps of 0.02 s.
    EXPECT_NEAR(ship["cooldown"].get<double>(), 6.5, 0.1);  // fired once at 0.5 s, reported at 3 s
    EXPECT_NE(out.find("Laser set with damage: 400, Shooter: Ann"), std::string::npos);
    // Headless, every frame is one step: the report says how long each took and how many ran.
    const auto& frames = r["frames"];
    EXPECT_GE(frames["count"].get<int>(), 150);
    EXPECT_GT(frames["fps"].get<double>(), 0.0);
    EXPECT_GT(frames["workMsMedian"].get<double>(), 0.0);
    EXPECT_GE(frames["workMsP95"].get<double>(), frames["workMsMedian"].get<double>());
}

TEST_F(BattleRunner, ASeededRunRepeatsAndTheLogNamesTheSeed) {
    const std::string input = Write("input.json", R"([
        {"t": 0.2, "key": "W", "down": true},
        {"t": 0.4, "mouse": [2.5, -1]},
        {"t": 0.5, "key": "F", "down": true},
        {"t": 1.0, "key": "R", "down": true},
        {"t": 1.6, "key": "R", "down": false},
        {"t": 2.0, "key": "W", "down": false}
    ])");
    // Plays one run with the given seed and returns its ships as text, or an empty string when the
    // report cannot be parsed. The file is named after the seed, so a second run with the same
    // seed writes to the same path; the first result is already held as a string by then.
    auto ships = [&](const std::string& seed, std::string* out) {
        const std::string report = (dir_ / ("report-" + seed + ".json")).string();
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_EQ(Run({"--name", "Ann", "--ship", "0:1", "--set", "RandomSeed=" + seed, "--input",
                       input, "--steps", "150", "--report", report},
                      out),
                  0)
            << *out;
        std::ifstream in(report);
        auto r = nlohmann::json::parse(in, nullptr, false);
        if (r.is_discarded()) return std::string();
        // The built-in backend listens on a free port, which differs from run to run.
        for (auto& ship : r["ships"]) ship.erase("CheckVersionURL");
        // Comparing the dumped text compares every field left in every ship, exactly and without a
        // tolerance. Object keys are stored sorted, so their order cannot make two equal reports
        // differ.
        return r["ships"].dump();
    };
    std::string out1, out2;
    const std::string first = ships("42", &out1);
    // Two failed runs would both give an empty string and compare equal, so the first must hold
    // something before the comparison means anything.
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(ships("42", &out2), first);
    EXPECT_NE(out1.find("Random seed 42 (set RandomSeed to repeat this run)"), std::string::npos)
        << out1;
}

TEST_F(BattleRunner, RefusesBadInputWithAClearMessage) {
    struct Case {
        std::string file;
        std::vector<std::string> args;
        std::string message;
    };
    // The first four cases break the input file. The others pass an empty event list, so that the
    // argument beside it is what gets refused.
    const Case cases[] = {
        {"[{\"t\": 1, \"key\": \"Hyperdrive\"}]", {}, "unknown key \"Hyperdrive\""},
        {"{\"t\": 1}", {}, "is not a JSON list of events"},
        {"[{\"key\": \"F\"}]", {}, "needs a time"},
        {"[{\"t\": 1, \"nothing\": 3}]",
         {},
         "needs one of key, text, button, pointer, mouse or touch"},
        {"[]", {"--ship", "fast"}, "--ship needs TYPE:LEVEL"},
        {"[]", {"--profile", "Money=lots"}, "is not a number"},
        {"[]", {"--set", "RandomSeed=-1"}, "RandomSeed: \"-1\" is not a whole number"},
        {"[]", {"--set", "RandomSeed=12abc"}, "RandomSeed: \"12abc\" is not a whole number"},
    };
    for (const Case& c : cases) {
        std::string out;
        // Each case overwrites the same bad.json, which works because Run waits for the game to
        // end before the next case begins.
        std::vector<std::string> args = {"--input", Write("bad.json", c.file), "--steps", "5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Run(args, &out), 2) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

TEST_F(BattleRunner, TheSameSeedGivesTheSameBattle) {
    // Gives the first ship's position after 50 steps, or null when the report is unreadable or
    // lists no ships. The discarded check comes first so that a broken report is never indexed.
    auto positionWith = [&](const std::string& seed) {
        const std::string report = (dir_ / ("seed-" + seed + ".json")).string();
        std::string out;
        EXPECT_EQ(Run({"--seed", seed, "--steps", "50", "--report", report}, &out), 0) << out;
        std::ifstream in(report);
        const auto r = nlohmann::json::parse(in, nullptr, false);
        return r.is_discarded() || r["ships"].empty() ? nlohmann::json()
                                                      : r["ships"][0]["position"];
    };
    const auto first = positionWith("7");
    ASSERT_FALSE(first.is_null());
    EXPECT_EQ(positionWith("7"), first);  // where the ship spawned, and all it did since
    // Without a second seed, a game that ignored the seed and put the ship in a fixed place would
    // pass the check above.
    EXPECT_NE(positionWith("8"), first);
}

TEST_F(BattleRunner, TwoGamesOnOneDataDirectoryDoNotShareAProfile) {
    ChildProcess first;
    // This game gets the same data directory that Run passes, and stays up while the second one
    // starts.
    ASSERT_TRUE(first.Start({ORVANE_GAME_BINARY, "--headless", "--data-dir",
                             (dir_ / "data").string(), "--seconds", "60"}));
    // The second game may start only after this line has been seen; otherwise the two could race
    // for the profile and either might end up with the directory's own.
    ASSERT_TRUE(first.ReadFor(30, "started")) << first.output();
    std::string out;
    EXPECT_EQ(Run({"--name", "Bo", "--steps", "5"}, &out), 0) << out;
    EXPECT_NE(
        out.find("this game uses its own profile in " + (dir_ / "data" / "instance-2").string()),
        std::string::npos)
        << out;
    EXPECT_TRUE(fs::exists(dir_ / "data" / "instance-2" / "profile.db"));
    // Asks the first game to stop well before its 60 seconds are up; exit code 0 shows that it
    // treats the signal as a normal end.
    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(30), 0) << first.output();
}

TEST_F(BattleRunner, WithoutADisplayTheGameSaysSoAndRunsHeadless) {
    const char* display = std::getenv("DISPLAY");
    // Copied because the pointer from getenv may no longer be valid once the variable is unset.
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // Started directly, since Run would pass --headless and the point here is that the game
    // chooses that by itself.
    ChildProcess game;
    ASSERT_TRUE(
        game.Start({ORVANE_GAME_BINARY, "--data-dir", (dir_ / "data").string(), "--frames", "3"}));
    const int rc = game.Wait(60);
    if (display) ::setenv("DISPLAY", saved.c_str(), 1);
    EXPECT_EQ(rc, 0) << game.output();
    EXPECT_NE(game.output().find("no display found"), std::string::npos) << game.output();
    EXPECT_NE(game.output().find("started (headless)"), std::string::npos) << game.output();
}

// Exit codes: 2 a bad command line, setting, config or input file; 3 the data directory;
// 4 the backend does not answer; 5 the battle never started; 6 it was lost from the other side.
TEST_F(BattleRunner, EveryBadCommandLineGivesOneClearLineAndItsExitCode) {
    // These two stand in the way on purpose: a directory cannot be created below a plain file, and
    // a directory cannot be read as a config or written as a report.
    Write("not-a-dir", "a file where a directory should be");
    fs::create_directories(dir_ / "a-dir");
    // A port that was free a moment ago, so nothing is expected to answer on it.
    const std::string deadBackend =
        "http://127.0.0.1:" + std::to_string(FreeLoopbackPort(SOCK_STREAM));
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    // The messages are fragments to be found anywhere in the output. The Write calls run while the
    // table is being built, so all the input files exist before the first game starts.
    const Case cases[] = {
        {{"--ship", "99:0"}, 2, "--ship needs TYPE:LEVEL with type 0, 1 or 2"},
        {{"--ship", "0:7"}, 2, "level 1, 20, 40, 60, 80 or 100"},
        {{"--input", Write("down.json", R"([{"t": 0, "key": "F", "down": 1}])")},
         2,
         "event 0: \"down\" must be true or false"},
        {{"--input", Write("phase.json", R"([{"t": 0, "touch": 0, "at": [1, 1], "phase": 5}])")},
         2,
         "event 0: unknown touch phase 5"},
        {{"--input", Write("button.json", R"([{"t": 0, "button": 9}])")}, 2, "\"button\" must be"},
        {{"--config", (dir_ / "missing.conf").string()}, 2, "missing.conf: no such file"},
        {{"--config", (dir_ / "a-dir").string()}, 2, "is a directory, not a file"},
        {{"--backend", "notaurl"}, 2, "\"notaurl\" is not an http:// or https:// URL"},
        {{"--backend", "ftp://x"}, 2, "\"ftp://x\" is not an http:// or https:// URL"},
        {{"--backend", deadBackend}, 4, "the backend at " + deadBackend + " does not answer"},
        {{"--set", "FixedStepHz=fifty"},
         2,
         "FixedStepHz: \"fifty\" is not a number from 1 to 1000"},
        {{"--set", "SessionPort=abc"}, 2, "SessionPort: \"abc\" is not a whole number"},
        {{"--set", "SessionMaxPlayers=0"}, 2, "SessionMaxPlayers: \"0\" is not a whole number"},
        {{"--set", "FixedStepHZ=50"},
         2,
         "unknown setting \"FixedStepHZ\" (did you mean FixedStepHz?)"},
        {{"--seconds", "inf"}, 2, "--seconds needs a number of seconds, not \"inf\""},
        {{"--seed", "-1"}, 2, "--seed needs a whole number"},
        {{"--scene", "9"}, 2, "--scene needs 0, 1, 2 or 3"},
        {{"--data-dir", ""}, 2, "--data-dir needs a directory"},
        {{"--data-dir", (dir_ / "not-a-dir" / "orvane").string()}, 3, "cannot create"},
        {{"--report", (dir_ / "missing" / "r.json").string()}, 2, "no directory"},
        {{"--report", (dir_ / "a-dir").string()}, 2, "a-dir is a directory"},
    };
    for (const Case& c : cases) {
        // Names the failing case by its first and last argument, for example "--ship 99:0".
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        std::string out;
        std::vector<std::string> args = c.args;
        // Keeps the run short if a bad argument is accepted after all, so the case fails on its
        // exit code and not on the time-out.
        args.insert(args.end(), {"--steps", "5"});
        EXPECT_EQ(Run(args, &out), c.code) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
        // The C++ runtime prints this when an exception goes uncaught, so a refusal must come from
        // the game's own error handling.
        EXPECT_EQ(out.find("terminate called"), std::string::npos) << out;
    }
    // A bad line in the data directory's own settings file stops the game too.
    fs::create_directories(dir_ / "data");
    Write("data/orvane.conf", "MaxFps = 60\nVSync maybe\n");
    std::string out;
    EXPECT_EQ(Run({"--steps", "5"}, &out), 2) << out;
    EXPECT_NE(out.find("orvane.conf: line 2: expected \"Key = value\""), std::string::npos) << out;
}

TEST_F(BattleRunner, ABattleThatNeverStartsAndOneLostAreToldApartByTheExitCode) {
    // Hosting on a port that is taken.
    const int busy = FreeUdpPort();
    const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(busy));
    // Holding the port with a bound socket for the whole run is what makes hosting fail; it is
    // released only after the checks.
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::string out;
    EXPECT_EQ(Run({"--set", "SessionPort=" + std::to_string(busy), "--seconds", "10"}, &out), 5)
        << out;
    EXPECT_NE(out.find("Cannot host"), std::string::npos) << out;
    ::close(holder);

    // Joining where nobody answers gives up after SessionJoinTimeout.
    const std::string nobody = "127.0.0.1:" + std::to_string(FreeUdpPort());
    // The 30 seconds are well beyond the 1 s join time-out, so the run ends by giving up and not
    // by reaching its time limit.
    EXPECT_EQ(
        Run({"--session", "dedicated", nobody, "--set", "SessionJoinTimeout=1", "--seconds", "30"},
            &out),
        5)
        << out;
    EXPECT_NE(out.find("Nobody answered at " + nobody + " within 1 s"), std::string::npos) << out;

    // A full server refuses; a server that stops ends the battle of the one inside.
    const int port = FreeUdpPort();
    ChildProcess server;
    // With room for one player, the game started next fills the server, and the one after it has
    // to be turned away.
    ASSERT_TRUE(
        server.Start({ORVANE_SERVER_BINARY, "--port", std::to_string(port), "--max-players", "1"}));
    ASSERT_TRUE(server.ReadFor(20, "listening"));
    const std::string at = "127.0.0.1:" + std::to_string(port);
    ChildProcess inside;
    ASSERT_TRUE(inside.Start({ORVANE_GAME_BINARY, "--headless", "--battle", "--data-dir",
                              (dir_ / "inside").string(), "--session", "dedicated", at, "--seconds",
                              "60"}));
    // The only place must be taken before the next game tries to join, or that one could get in
    // instead.
    ASSERT_TRUE(inside.ReadFor(30, "In battle as player"));
    // Not fast, so that the server's refusal has real time to arrive.
    EXPECT_EQ(Run({"--session", "dedicated", at, "--seconds", "30"}, &out, false), 5) << out;
    EXPECT_NE(out.find("Could not join: The session host refused to let this peer in: the "
                       "session is full"),
              std::string::npos)
        << out;
    server.Signal(SIGTERM);
    // The same stop that ends the server must end this game with 6, since its battle had begun;
    // the refused game above never got that far and gave 5.
    EXPECT_EQ(inside.Wait(30), 6) << inside.output();
    EXPECT_NE(inside.output().find("Session ended"), std::string::npos) << inside.output();
}

}  // namespace
}  // namespace orv::test
