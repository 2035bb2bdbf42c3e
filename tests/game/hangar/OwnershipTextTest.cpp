// The ownership text's grammar as a table: splitting, the lookup and the purchase rewrite.
#include <gtest/gtest.h>

#include "game/account/OwnershipText.hpp"

namespace orv {
namespace {

TEST(OwnershipText, LookupReadsTheLastMatchingEntryAndSkipsWhatIsNotAnEntry) {
    using Outcome = OwnershipLookup::Outcome;
    const struct {
        const char* text;
        int level, type;
        Outcome outcome;
        int owned;
    } cases[] = {
        {"0-1-1*", 1, 0, Outcome::Found, 1},
        {"0-1-1", 1, 0, Outcome::Found, 1},            // no final "*"
        {"0-20-1*0-20-0*", 20, 0, Outcome::Found, 0},  // duplicates: the last decides
        {"0-20-0*0-20-1", 20, 0, Outcome::Found, 1},
        {"**0-40-2**", 40, 0, Outcome::Found, 2},            // empty pieces skipped; 2 is not owned
        {"0-40*0-40-1-9*0-40-1", 40, 0, Outcome::Found, 1},  // two or four parts are skipped
        {"1-1-1*", 1, 0, Outcome::NoEntry, 0},
        {"", 1, 0, Outcome::NoEntry, 0},
        {" 2 - 60 - 1 *", 60, 2, Outcome::Found, 1},       // whole numbers with spaces read
        {"0-x-1*2-60-1*", 60, 2, Outcome::Unreadable, 0},  // unreadable ends the scan
        {"0-1.5-1*", 1, 0, Outcome::Unreadable, 0},
        {"0-1-99999999999*", 1, 0, Outcome::Unreadable, 0},
        {"0--1-1*", 1, 0, Outcome::NoEntry, 0},  // four parts, one empty
    };
    for (const auto& c : cases) {
        const OwnershipLookup found = LookUpOwnership(c.text, c.level, c.type);
        EXPECT_EQ(found.outcome, c.outcome) << c.text;
        if (c.outcome == Outcome::Found) {
            EXPECT_EQ(found.owned, c.owned) << c.text;
        }
    }
    EXPECT_EQ(LookUpOwnership("0-20-1*0-20-0*", 20, 0).matchLines,
              (std::vector<std::string>{"type 0-lvl 20-buy 1", "type 0-lvl 20-buy 0"}));
}

TEST(OwnershipText, PurchaseMarksThePositionAndKeepsTheRestAsItWas) {
    std::string problem;
    std::string expected(kDefaultOwnership);
    expected.replace(expected.find("2-60-0"), 6, "2-60-1");
    EXPECT_EQ(MarkOwned(kDefaultOwnership, 2, 60, problem), expected);

    const struct {
        const char* text;
        int type, level;
        const char* result;  // null: refused
    } cases[] = {
        {"0-1-1*0-20-0", 0, 20, "0-1-1*0-20-1"},  // no final "*": none added
        {"0-1-1*0-20-0*", 0, 20, "0-1-1*0-20-1*"},
        {"0-1-1*0-20-0*0-20-0*", 0, 20, "0-1-1*0-20-1*0-20-0*"},  // the position, not the name
        {"9-9-0*", 7, 20, "9-9-1*"},                              // unknown type: position 0
        {"0-1-0-5*", 0, 1, "0-1-1-5*"},                           // a fourth part stays
        {"0-1-1*", 0, 20, nullptr},                               // beyond the end
        {"0-1-1*0-20*", 0, 20, nullptr},                          // fewer than three parts
        {"0-1-1**", 0, 20, nullptr},                              // an empty piece there
        {"", 2, 100, nullptr},
    };
    for (const auto& c : cases) {
        problem.clear();
        const std::optional<std::string> marked = MarkOwned(c.text, c.type, c.level, problem);
        if (c.result) {
            EXPECT_EQ(marked, std::optional<std::string>(c.result)) << c.text;
        } else {
            EXPECT_FALSE(marked) << c.text;
            EXPECT_FALSE(problem.empty()) << c.text;
        }
    }
}

}  // namespace
}  // namespace orv
