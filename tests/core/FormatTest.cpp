/*
 * Checks two ways of writing numbers as text: with a fixed count of decimals, and in the shortest
 * form that reads back as the same float.
 */
#include "core/Format.hpp"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(Format, FixedDecimals) {
    struct Case {
        double v;
        int decimals;
        const char* out;
    };
    // Halves round away from zero by the decimal as written: 1.005 gives 1.01 although the nearest
    // double lies just below it. A negative value that rounds to zero loses its sign.
    const Case cases[] = {
        {85.0, 1, "85.0"},   {12.34, 1, "12.3"},    {12.35, 1, "12.4"}, {2.25, 1, "2.3"},
        {-2.25, 1, "-2.3"},  {0.15, 1, "0.2"},      {1.005, 2, "1.01"}, {99.999, 2, "100.00"},
        {0.5, 0, "1"},       {1.5, 0, "2"},         {2.5, 0, "3"},      {-0.04, 1, "0.0"},
        {123.456, 0, "123"}, {1e6, 1, "1000000.0"}, {0.0, 2, "0.00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatFixed(c.v, c.decimals), c.out) << c.v << " with " << c.decimals;
    }
    EXPECT_EQ(FormatF1(25.04f), "25.0");  // float input widened to double
}

TEST(Format, GeneralIsShortestRoundTrip) {
    struct Case {
        float v;
        const char* out;
    };
    // 0.1f must print as 0.1, not with the extra digits it shows when widened to double.
    const Case cases[] = {{1.0f, "1"},       {20.0f, "20"},           {100.0f, "100"},
                          {123.5f, "123.5"}, {0.1f, "0.1"},           {-3.25f, "-3.25"},
                          {0.0f, "0"},       {1000000.0f, "1000000"}, {2.5e-7f, "2.5e-07"}};
    for (const Case& c : cases) EXPECT_EQ(FormatGeneral(c.v), c.out);
}

}  // namespace
}  // namespace orv
