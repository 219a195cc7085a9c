// A record ID's bytes: UTF-8 by the strict rules, control bytes, and the
// text a message shows.
#include "format/id_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tandoscan {
namespace {

struct utf8_case {
    const char* what;
    std::string text;
    bool utf8;
};

// The edges of each lead byte's range of second bytes, and sequences cut
// short at each of their bytes.
TEST(IdText, Utf8ByTheStrictRules) {
    const std::vector<utf8_case> cases = {
        {"empty", "", true},
        {"ASCII", "chr1_random", true},
        {"two bytes, lowest", "\xc2\x80", true},
        {"two bytes, highest", "\xdf\xbf", true},
        {"overlong two bytes (C0)", "\xc0\xaf", false},
        {"overlong two bytes (C1)", "\xc1\xbf", false},
        {"three bytes, lowest", "\xe0\xa0\x80", true},
        {"overlong three bytes", "\xe0\x9f\xbf", false},
        {"last before the surrogates", "\xed\x9f\xbf", true},
        {"first surrogate", "\xed\xa0\x80", false},
        {"last surrogate", "\xed\xbf\xbf", false},
        {"first after the surrogates", "\xee\x80\x80", true},
        {"four bytes, lowest", "\xf0\x90\x80\x80", true},
        {"overlong four bytes", "\xf0\x8f\xbf\xbf", false},
        {"U+10FFFF", "\xf4\x8f\xbf\xbf", true},
        {"above U+10FFFF", "\xf4\x90\x80\x80", false},
        {"lead byte F5", "\xf5\x80\x80\x80", false},
        {"lead byte FF", "\xff", false},
        {"a lone continuation byte", "a\x80z", false},
        {"Latin-1", "caf\xe9", false},
        {"UTF-8", "caf\xc3\xa9", true},
        {"two bytes cut at the end", "x\xc3", false},
        {"three bytes cut after one", "x\xe2\x82", false},
        {"four bytes cut after two", "x\xf0\x9f\xa7", false},
        {"cut in the middle", "\xe2\x82x", false},
        {"a second byte that is ASCII", "\xc3z", false},
        {"a third byte that is a lead", "\xe2\x82\xc3\xa9", false},
        {"a DNA emoji", "ok\xf0\x9f\xa7\xac", true},
    };
    for (const utf8_case& c : cases) EXPECT_EQ(is_utf8(c.text), c.utf8) << c.what;
}

TEST(IdText, ControlBytes) {
    for (int c = 0; c < 256; ++c) {
        const std::string text = std::string("a") + static_cast<char>(c) + "b";
        EXPECT_EQ(has_control_byte(text), c < 0x20 || c == 0x7f) << c;
    }
    EXPECT_FALSE(has_control_byte(""));
    EXPECT_FALSE(has_control_byte("\xc2\x85"));  // a C1 control is no byte of its own
}

TEST(IdText, ShownWithWhatIsNotPrintableEscaped) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"chr1", "chr1"},
        {"", ""},
        {"a b~!", "a b~!"},
        {"back\\slash", "back\\slash"},  // as it is: the record's number names it
        {std::string("nul\0z", 5), "nul\\x00z"},
        {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},  // a terminal's escape sequence
        {"del\x7f", "del\\x7F"},
        {"\x01\x1f", "\\x01\\x1F"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},            // printable UTF-8 as it is
        {"\xf0\x9f\xa7\xac", "\xf0\x9f\xa7\xac"},  // four bytes too
        {"\xc2\xa0nbsp", "\xc2\xa0nbsp"},          // U+00A0, just past the C1 controls
        {"c1\xc2\x80\xc2\x9b\xc2\x9f", "c1\\xC2\\x80\\xC2\\x9B\\xC2\\x9F"},
        {"caf\xe9", "caf\\xE9"},                       // Latin-1
        {"\xc0\xaf", "\\xC0\\xAF"},                    // overlong
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // a surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // above U+10FFFF
        {"cut\xe2\x82", "cut\\xE2\\x82"},
        {"\xe2\x82z", "\\xE2\\x82z"},                // cut short, then ASCII as it is
        {"\xe2\x82\xc3\xa9", "\\xE2\\x82\xc3\xa9"},  // cut short, then a whole sequence
    };
    for (const auto& [text, want] : cases) {
        EXPECT_EQ(shown(text), want);
        std::string out = "x";
        append_shown(out, text);
        EXPECT_EQ(out, "x" + want);
    }
}

}  // namespace
}  // namespace tandoscan
