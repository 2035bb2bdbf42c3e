/*
 * Checks that a Log hands messages of three levels, in call order, to the sinks attached at that
 * moment.
 */
#include "core/Log.hpp"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(Log, DeliversEveryLevelToEverySinkInOrder) {
    Log log;
    auto a = std::make_shared<CaptureLogSink>();
    auto b = std::make_shared<CaptureLogSink>();
    log.AddSink(a);
    log.AddSink(b);
    log.Console("one");
    log.Warning("two");
    // From here only `a` receives messages, so `b` ends with two entries.
    log.RemoveSink(b);
    log.Error("three");
    ASSERT_EQ(a->entries().size(), 3u);
    EXPECT_EQ(a->entries()[1].level, LogLevel::Warning);
    EXPECT_EQ(a->entries()[2].level, LogLevel::Error);
    EXPECT_EQ(a->Text(), "one\ntwo\nthree");
    EXPECT_EQ(b->entries().size(), 2u);
    // "two" and "three" contain one "t" each.
    EXPECT_EQ(a->Count("t"), 2);
}

}  // namespace
}  // namespace orv
