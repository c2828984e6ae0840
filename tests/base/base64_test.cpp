/*
 * Table-driven checks of keel::base64Decode: each case gives an input, whether decoding should
 * succeed, and the expected bytes. Stderr is captured so that only failing cases may print the
 * incomplete-encoding message. The cases cover padding, whitespace inside the text, data after the
 * first pad, a dropped unpadded tail and empty input.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/base64.h"

namespace {

struct Base64Case {
    const char* name;
    std::string text;
    bool ok;
    std::string decoded;
};

void PrintTo(const Base64Case& c, std::ostream* os) {
    *os << c.name;
}

class Base64Table : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64Table, Decodes) {
    const Base64Case& c = GetParam();
    // Starting from a non-null dummy means the failure branch proves the call itself set out to
    // nullptr.
    unsigned char* out = reinterpret_cast<unsigned char*>(1);
    testing::internal::CaptureStderr();
    const int length = keel::base64Decode(reinterpret_cast<const unsigned char*>(c.text.data()),
                                          static_cast<unsigned int>(c.text.size()), &out);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.ok) {
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(length)), c.decoded);
        EXPECT_EQ(err, "");
    } else {
        EXPECT_EQ(length, 0);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(err, "base64Decode: encoding incomplete: at least 2 bits missing\n");
    }
    // free on nullptr does nothing, so both branches release here.
    free(out);
}

// "Q===" holds one character, 6 bits, too few for a byte, so it is the only failing case. "QQ"
// without padding is expected to succeed with nothing decoded.
INSTANTIATE_TEST_SUITE_P(
    Cases, Base64Table,
    testing::Values(Base64Case{"three_bytes", "QUJD", true, "ABC"}, Base64Case{"one_padded", "QQ==", true, "A"},
                    Base64Case{"two_padded", "QUI=", true, "AB"}, Base64Case{"unpadded_tail_dropped", "QQ", true, ""},
                    Base64Case{"one_char_then_pad", "Q===", false, ""},
                    Base64Case{"space_inside", "QU JD", true, "ABC"},
                    Base64Case{"line_break_inside", "QUJD\nREVG", true, "ABCDEF"},
                    Base64Case{"stops_at_first_pad", "QQ==QUJD", true, "A"},
                    Base64Case{"all_alphabet", "+/+/", true, "\xFB\xFF\xBF"}, Base64Case{"empty", "", true, ""},
                    Base64Case{"binary", "AAEC/w==", true, std::string("\x00\x01\x02\xFF", 4)}),
    [](const testing::TestParamInfo<Base64Case>& info) { return std::string(info.param.name); });

} // namespace
