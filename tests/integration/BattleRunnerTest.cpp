// The headless battle runner's own inputs: the profile options, scripted input and the report.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "ChildProcess.hpp"
#include "TempDir.hpp"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

// Runs the game binary headless as a child process and checks what it did with its command line,
// its scripted input file and its report. Each test writes an input script with Write and starts
// the game through Run. It then judges the exit code, the captured output and, for the runs that
// succeed, the JSON report. Each test has a temporary directory of its own for the script, the
// game's data and the report, so SetUp has to find that directory before anything else runs.
class BattleRunner : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(dir_.path().empty()); }

    std::string Write(const std::string& name, const std::string& text) {
        const fs::path p = dir_ / name;
        std::ofstream(p) << text;
        return p.string();
    }
    // Gives the exit code of the game, or -1 if it could not be started. The child is local to the
    // call, so a caller that wants the log must pass `output`. The extra options go last, after
    // the common ones.
    int Run(std::vector<std::string> extra, std::string* output = nullptr) {
        std::vector<std::string> args = {ORVANE_GAME_BINARY,
                                         "--headless",
                                         "--battle",
                                         "--fast",
                                         "--data-dir",
                                         (dir_ / "data").string(),
                                         "--session",
                                         "host",
                                         "--set",
                                         "SessionPort=" + std::to_string(FreeUdpPort()),
                                         "--set",
                                         "BackendBaseUrl=http://127.0.0.1:9"};
        args.insert(args.end(), extra.begin(), extra.end());
        ChildProcess p;
        if (!p.Start(args)) return -1;
        const int rc = p.Wait(60);
        if (output) *output = p.output();
        return rc;
    }
    test::TempDir dir_{"runner"};
};

TEST_F(BattleRunner, ScriptedInputFliesAndFiresAndTheReportShowsIt) {
    // F is a short tap, while W is held for a second, from 0.5 s to 1.5 s.
    const std::string input = Write("input.json", R"([
        {"t": 0.5, "key": "W", "down": true},
        {"t": 0.5, "key": "F", "down": true},
        {"t": 0.6, "key": "F", "down": false},
        {"t": 1.5, "key": "W", "down": false}
    ])");
    const std::string report = (dir_ / "report.json").string();
    std::string out;
    ASSERT_EQ(Run({"--name", "Ann", "--ship", "2:20", "--profile", "RELODINGLVL=10", "--profile",
                   "SPEEDLVL=4", "--input", input, "--steps", "150", "--report", report},
                  &out),
              0)
        << out;
    std::ifstream in(report);
    // Parsing without exceptions turns a missing or broken report into a discarded value, which
    // the next assertion catches.
    const auto r = nlohmann::json::parse(in, nullptr, false);
    ASSERT_FALSE(r.is_discarded());
    EXPECT_EQ(r["scene"], 2);
    ASSERT_EQ(r["ships"].size(), 1u);
    const auto& ship = r["ships"][0];
    EXPECT_EQ(ship["object"], "Ann");
    EXPECT_EQ(ship["template"], "Yamato20");
    EXPECT_EQ(ship["reloadTime"], 9.0);                     // 10 - 10 / 10
    EXPECT_EQ(ship["forceMagnitude"], 2.0);                 // 4 × 0.25 + 1 for a Yamato
    // W is let go at 1.5 s, so the ship must still be moving forward when the run ends at 3 s.
    EXPECT_GT(ship["velocity"][2].get<double>(), 1.0);      // pushed forward by W
    // 150 steps make 3 s, 0.02 s each. The shot at 0.5 s started a reload of 9 s, of which 2.5 s
    // have passed: 9 - 2.5 = 6.5.
    EXPECT_NEAR(ship["cooldown"].get<double>(), 6.5, 0.1);  // fired once at 0.5 s, reported at 3 s
    EXPECT_NE(out.find("Laser set with damage: 400, Shooter: Ann"), std::string::npos);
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
    // Runs one seeded battle and gives its ships as JSON text, or an empty string if the report
    // cannot be parsed. `out` must not be null, as a failed run prints it. Runs with the same seed
    // write the same report file, so the text is taken before the next run.
    auto ships = [&](const std::string& seed, std::string* out) {
        const std::string report = (dir_ / ("report-" + seed + ".json")).string();
        EXPECT_EQ(Run({"--name", "Ann", "--ship", "0:1", "--set", "RandomSeed=" + seed, "--input",
                       input, "--steps", "150", "--report", report},
                      out),
                  0)
            << *out;
        std::ifstream in(report);
        const auto r = nlohmann::json::parse(in, nullptr, false);
        return r.is_discarded() ? std::string() : r["ships"].dump();
    };
    std::string out1, out2;
    const std::string first = ships("42", &out1);
    ASSERT_FALSE(first.empty());
    // The text is compared whole, so a difference in a single digit of one ship's state fails. The
    // check for an empty first result keeps two unreadable reports from passing as equal.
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
    // The first four cases break the script itself and add no options. The others pair a valid
    // empty list with one bad option, so the refusal can only come from that option.
    const Case cases[] = {
        {"[{\"t\": 1, \"key\": \"Hyperdrive\"}]", {}, "unknown key \"Hyperdrive\""},
        {"{\"t\": 1}", {}, "is not a JSON list of events"},
        {"[{\"key\": \"F\"}]", {}, "needs a time"},
        {"[{\"t\": 1, \"nothing\": 3}]", {}, "needs one of key, button, pointer, mouse or touch"},
        {"[]", {"--ship", "fast"}, "--ship needs TYPE:LEVEL"},
        {"[]", {"--profile", "Money=lots"}, "is not a number"},
        {"[]", {"--set", "RandomSeed=-1"}, "RandomSeed must be a whole number"},
        {"[]", {"--set", "RandomSeed=12abc"}, "RandomSeed must be a whole number"},
    };
    for (const Case& c : cases) {
        std::string out;
        // Each case overwrites the same file. Five steps keep the run short if the game accepts
        // the input after all.
        std::vector<std::string> args = {"--input", Write("bad.json", c.file), "--steps", "5"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(Run(args, &out), 2) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << out;
    }
}

}  // namespace
}  // namespace orv::test
