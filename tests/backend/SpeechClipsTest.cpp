// The latest spoken clip per client, within a count and a byte budget.
#include <gtest/gtest.h>

#include "backend/SpeechClips.hpp"

namespace orv {
namespace {

using namespace std::chrono_literals;

TEST(SpeechClips, KeepsTheLatestClipPerClientWithinItsBudget) {
    SpeechClips clips(/*capacity=*/3, /*maxBytes=*/100, /*lifetime=*/60s);
    const auto t0 = SpeechClips::Clock::time_point{} + 1h;
    clips.Put("a", std::string(10, 'a'), t0);
    clips.Put("a", std::string(20, 'A'), t0 + 1s);
    EXPECT_EQ(*clips.Get("a", t0 + 2s), std::string(20, 'A'))
        << "a later clip replaces the earlier";
    EXPECT_EQ(clips.Get("b", t0 + 2s), nullptr);

    clips.Put("b", std::string(30, 'b'), t0 + 3s);
    clips.Put("c", std::string(30, 'c'), t0 + 4s);
    clips.Put("d", std::string(30, 'd'),
              t0 + 5s);  // count limit: the least recently used ("a") goes
    EXPECT_EQ(clips.Get("a", t0 + 6s), nullptr);
    clips.Put("e", std::string(60, 'e'), t0 + 7s);  // byte limit: "b" and "c" go
    EXPECT_EQ(clips.Get("b", t0 + 8s), nullptr);
    EXPECT_EQ(clips.Get("c", t0 + 8s), nullptr);
    EXPECT_NE(clips.Get("d", t0 + 8s), nullptr);
    EXPECT_NE(clips.Get("e", t0 + 8s), nullptr);
    EXPECT_EQ(clips.Get("e", t0 + 80s), nullptr) << "expired";
}

}  // namespace
}  // namespace orv
