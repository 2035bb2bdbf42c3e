// Decoding form bodies: what the client sends, and hostile bytes.
#include <gtest/gtest.h>

#include <random>

#include "backend/FormFields.hpp"

namespace orv {
namespace {

// Parse returns an empty result for a malformed body, so the test must check it before using Get.
// Get itself tells an absent name from a present but empty one.
TEST(FormFields, DecodesFieldsInOrder) {
    auto form = FormFields::Parse(
        "EmailPost=ann%2B1%40example.org&msg=Welcome+Ann+%26+co&empty=&flag&EmailPost=second");
    ASSERT_TRUE(form);
    EXPECT_EQ(form->Get("EmailPost"), "ann+1@example.org") << "the first of repeated fields counts";
    EXPECT_EQ(form->Get("msg"), "Welcome Ann & co");
    EXPECT_EQ(form->Get("empty"), "");
    EXPECT_EQ(form->Get("flag"), "");
    EXPECT_FALSE(form->Get("missing"));
    EXPECT_FALSE(form->Get("emailpost")) << "names are case-sensitive";
    // The expected string is given its length, 2, because a plain literal would end at the NUL
    // byte that %00 decodes to.
    EXPECT_EQ(FormFields::Parse("a=%00b")->Get("a"), std::string("\0b", 2));
    // An escape needs two hex digits, in a name as well as in a value; one bad escape rejects the
    // whole body.
    for (const char* bad : {"a=%", "a=%4", "a=%zz", "%g0=1"})
        EXPECT_FALSE(FormFields::Parse(bad)) << bad;
}

TEST(FormFields, RandomBytesNeverBreakTheDecoder) {
    std::mt19937 rng(7);
    // The length 10 keeps the NUL and the byte after it in the alphabet.
    const std::string alphabet("=&%+aZ09\0\xff", 10);
    for (int i = 0; i < 20000; ++i) {
        std::string body(rng() % 40, ' ');
        for (char& c : body) c = alphabet[rng() % alphabet.size()];
        auto form = FormFields::Parse(body);
        if (!form) continue;
        // Decoding can only shrink text, since an escape turns three bytes into one.
        for (const auto& [name, value] : form->fields())
            EXPECT_LE(name.size() + value.size(), body.size());
    }
}

}  // namespace
}  // namespace orv
