// Two game windows in one battle, each on its own X display, the first flown with the real
// mouse: xdotool moves the X pointer until Ann's ship faces Bo's, then presses F until her bolts
// destroy his ship. The windows' reports, rewritten as the battle goes, say where the ships are;
// each window saves a picture (Ann's of Bo's ship blowing up, Bo's of his battle's summary).
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.hpp"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

struct Pose {
    double x = 0, y = 0, z = 0;
    double yaw = 0, pitch = 0;
};

/// Ann's pose and Bo's position as Ann's window last reported them.
bool ReadPoses(const fs::path& report, Pose& ann, Pose& bo) {
    std::ifstream in(report);
    if (!in) return false;
    nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.contains("ships")) return false;
    bool haveAnn = false, haveBo = false;
    for (const auto& s : j["ships"]) {
        const auto& p = s["position"];
        Pose pose{p[0].get<double>(), p[1].get<double>(), p[2].get<double>(),
                  s["currentRotation"][0].get<double>(), s["currentRotation"][1].get<double>()};
        if (s.value("pilotedHere", false)) ann = pose, haveAnn = true;
        if (s.value("NetworkPlayerName", "") == "Bo") bo = pose, haveBo = true;
    }
    return haveAnn && haveBo;
}

int Shell(const std::string& command) {
    return std::system(command.c_str());
}

TEST(DogfightWindows, AnnTurnsWithTheMouseToFaceBoAndShootsHimDown) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run -a)";
    if (Shell("command -v xdotool > /dev/null 2>&1 && command -v Xvfb > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs xdotool and Xvfb";
    const fs::path dir =
        fs::temp_directory_path() / ("orvane-dogfight-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Bo's window on a display of its own, so that only Ann's window sees the pointer move.
    std::unique_ptr<ChildProcess> boDisplay;
    std::string boDisplayName;
    for (int n = 200 + getpid() % 400, tries = 0; tries < 20 && boDisplayName.empty();
         ++n, ++tries) {
        const fs::path socket = "/tmp/.X11-unix/X" + std::to_string(n);
        if (fs::exists(socket) || fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
        auto x = std::make_unique<ChildProcess>();
        if (!x->Start({"/usr/bin/Xvfb", ":" + std::to_string(n), "-screen", "0", "1280x720x24",
                       "-nolisten", "tcp"}))
            continue;
        for (int i = 0; i < 100 && !fs::exists(socket) && x->Wait(0) < 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!fs::exists(socket)) continue;
        boDisplayName = ":" + std::to_string(n);
        boDisplay = std::move(x);
    }
    ASSERT_FALSE(boDisplayName.empty()) << "no second X display";
    const int port = FreeUdpPort();
    ASSERT_GT(port, 0);
    auto args = [&](const std::string& name, std::vector<std::string> extra) {
        std::vector<std::string> a = {ORVANE_GAME_BINARY,
                                      "--battle",
                                      "--name",
                                      name,
                                      "--ship",
                                      "0:100",
                                      "--data-dir",
                                      (dir / name).string(),
                                      "--report",
                                      (dir / (name + ".json")).string(),
                                      "--report-every",
                                      "0.2",
                                      "--set",
                                      "SessionPort=" + std::to_string(port),
                                      "--set",
                                      "MaxFps=30",
                                      "--set",
                                      "WindowWidth=960",
                                      "--set",
                                      "WindowHeight=540",
                                      "--seed",
                                      name == "Ann" ? "7" : "8",
                                      "--screenshot",
                                      (dir / (name + ".png")).string()};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    };
    ChildProcess ann, bo;
    // Bo hosts, so that his battle goes on to its summary after Ann's window has closed.
    // Ann's picture: the moment Bo's ship is destroyed; Bo's: the summary of his battle.
    std::vector<std::string> boArgs = args("Bo", {"--session", "host", "--screenshot-on",
                                                  "[BattleSummary]", "1.0", "--seconds", "150"});
    boArgs.insert(boArgs.begin(), {"/usr/bin/env", "DISPLAY=" + boDisplayName});
    ASSERT_TRUE(bo.Start(boArgs));
    ASSERT_TRUE(bo.ReadFor(60, "Hosting battle as player")) << bo.output();
    ASSERT_TRUE(ann.Start(
        args("Ann", {"--session", "join", "127.0.0.1:" + std::to_string(port), "--screenshot-on",
                     "New health after damage: 0", "0.5", "--seconds", "150"})));
    ASSERT_TRUE(ann.ReadFor(60, "Player name updated: Bo")) << ann.output();

    // The pointer over Ann's window, which then captures it for looking.
    ASSERT_EQ(Shell("xdotool mousemove 640 360"), 0);
    ASSERT_TRUE(ann.ReadFor(20, "The cursor is captured for looking")) << ann.output();
    const fs::path report = dir / "Ann.json";
    // About a fifth of a degree of turn per pixel at this speed of motion; the loop corrects.
    constexpr double kDegreesPerPixel = 0.18;
    constexpr double kAimDegrees = 0.6;
    bool hit = false, aimed = false;
    double firstYaw = 0.0;
    std::optional<double> startYaw;
    for (int i = 0; i < 300 && !hit; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(350));
        hit = ann.ReadFor(0.01, "New health after damage: 0");  // Bo's ship is destroyed
        Pose a, b;
        if (!ReadPoses(report, a, b)) continue;
        if (!startYaw) startYaw = a.yaw;
        const double dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
        const double wantYaw = std::atan2(dx, dz) * 57.29578;
        const double wantPitch = -std::atan2(dy, std::hypot(dx, dz)) * 57.29578;
        // The nearer way round; the yaw itself is unbounded.
        const double yawError = std::remainder(wantYaw - a.yaw, 360.0);
        const double pitchError = wantPitch - a.pitch;
        if (std::abs(yawError) < kAimDegrees && std::abs(pitchError) < kAimDegrees) {
            if (!aimed) {
                firstYaw = a.yaw;
                std::printf("Ann faces Bo %.0f units away\n",
                            std::sqrt(dx * dx + dy * dy + dz * dz));
            }
            aimed = true;
            Shell("xdotool keydown f; sleep 0.15; xdotool keyup f");
            continue;
        }
        const int px = static_cast<int>(std::clamp(yawError / kDegreesPerPixel, -300.0, 300.0));
        const int py = static_cast<int>(std::clamp(pitchError / kDegreesPerPixel, -300.0, 300.0));
        Shell("xdotool mousemove_relative -- " + std::to_string(px) + " " + std::to_string(py));
    }
    EXPECT_TRUE(aimed) << "Ann's ship never faced Bo's\n" << ann.output();
    EXPECT_TRUE(hit || ann.ReadFor(5, "New health after damage: 0"))
        << "Ann's bolts never destroyed Bo\n"
        << ann.output();
    EXPECT_NE(ann.output().find("from Ann"), std::string::npos);
    if (startYaw) std::printf("Ann turned from %.1f to %.1f degrees of yaw\n", *startYaw, firstYaw);
    EXPECT_TRUE(bo.ReadFor(30, "TakeDamage called: ")) << bo.output();
    EXPECT_TRUE(bo.ReadFor(30, "New health after damage: 0")) << bo.output();
    EXPECT_TRUE(bo.ReadFor(30, "[BattleSummary] Destroyed by Ann")) << bo.output();
    EXPECT_EQ(ann.Wait(60), 0) << ann.output();
    EXPECT_EQ(bo.Wait(60), 0) << bo.output();
    boDisplay->Signal(SIGTERM);
    boDisplay->Wait(10);
    for (const char* shot : {"Ann.png", "Bo.png"}) {
        EXPECT_TRUE(fs::exists(dir / shot)) << shot;
        if (const char* keep = std::getenv("ORVANE_TEST_OUTPUT")) {
            std::error_code ec;
            fs::copy_file(dir / shot, fs::path(keep) / (std::string("dogfight-") + shot),
                          fs::copy_options::overwrite_existing, ec);
            fs::copy_file(report, fs::path(keep) / "dogfight-Ann.json",
                          fs::copy_options::overwrite_existing, ec);
        }
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace orv::test
