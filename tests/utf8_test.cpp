// UTF-8 from the host, as every reader of it in the program and the archiver
// judges it: well-formed sequences only.
#include <gtest/gtest.h>

#include <string>

#include "core/utf8.h"
#include "platform/host/charset.h"
#include "platform/console/keys.h"
#include "platform/platform.h"

namespace {

// Runs one table of byte strings, each with its expected verdict, through three readers: the plain
// check, the conversion of file text to CP932 and the key decoder. All must agree with the table,
// so a sequence refused in one place is not let in at another. A separate test pins how sequence
// lengths are measured when the bytes run out.
struct Case {
    const char* name;
    std::string text;
    bool wellFormed;
};

// Cases sit on both sides of each limit. In "a continuation byte missing" the literal is split
// because a hex escape takes every hex digit after it: "\x81A" would be one escape.
const Case cases[] = {
    {"ASCII", "A.TXT", true},
    {"empty", "", true},
    {"U+0080, the first of two bytes", "\xC2\x80", true},
    {"U+07FF, the last of two bytes", "\xDF\xBF", true},
    {"U+0800, the first of three bytes", "\xE0\xA0\x80", true},
    {"U+3042", "\xE3\x81\x82", true},
    {"U+D7FF, below the surrogates", "\xED\x9F\xBF", true},
    {"U+E000, above the surrogates", "\xEE\x80\x80", true},
    {"U+FFFF", "\xEF\xBF\xBF", true},
    {"U+10000, the first of four bytes", "\xF0\x90\x80\x80", true},
    {"U+10FFFF, the last there is", "\xF4\x8F\xBF\xBF", true},
    {"overlong NUL", "\xC0\x80", false},
    {"overlong '/' in two bytes", "\xC0\xAF", false},
    {"overlong in two bytes, C1", "\xC1\xBF", false},
    {"overlong '/' in three bytes", "\xE0\x80\xAF", false},
    {"overlong in three bytes, the highest", "\xE0\x9F\xBF", false},
    {"overlong in four bytes", "\xF0\x8F\xBF\xBF", false},
    {"the first surrogate", "\xED\xA0\x80", false},
    {"the last surrogate", "\xED\xBF\xBF", false},
    {"above U+10FFFF", "\xF4\x90\x80\x80", false},
    {"F5 never leads", "\xF5\x80\x80\x80", false},
    {"FF", "\xFF", false},
    {"a continuation byte alone", "\x80", false},
    {"cut short", "A\xE3\x81", false},
    {"a continuation byte missing", "\xE3\x81" "A", false},
    {"Shift-JIS bytes", "\x93\xFA\x96\x7B", false},
};

// Failures print the name, not raw bytes; gtest finds this by argument type, so it must stay in
// the namespace of Case.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Utf8Test : public ::testing::TestWithParam<Case> {};

TEST_P(Utf8Test, EveryReaderJudgesAlike)
{
    const Case& c = GetParam();
    EXPECT_EQ(isUtf8(c.text.data(), c.text.size()), c.wellFormed);
    // Text read from a UTF-8 file (ZEK.CFG).
    char out[64];
    // Zero is expected even for U+10FFFF, so the result here tells form, not whether CP932 has the
    // character.
    EXPECT_EQ(dosUtf8ToCp932(c.text.c_str(), out, sizeof out) == 0, c.wellFormed || c.text.empty());
    // Typed at a UTF-8 terminal: an ill-formed sequence gives no key, and the
    // ASCII keys around it are still read.
    if (!c.wellFormed) {
        KeyDecoder d;
        keyDecoderInit(&d, hostToCp932Strict, true);
        std::string keys, ascii;
        // The added Z shows that decoding recovers after the bad bytes: 93 FA 96 7B must give
        // "{Z", as 7B is ASCII.
        keyDecoderFeed(&d, c.text + "Z", &keys);
        for (char ch : c.text + "Z")
            if (static_cast<unsigned char>(ch) < 0x80) ascii += ch;
        EXPECT_EQ(keys, ascii);
    }
}

// gtest takes only letters, digits and underscores, and names must be unique: "U+FFFF" becomes
// "U_FFFF", so two names differing in punctuation alone would clash.
std::string caseName(const ::testing::TestParamInfo<Case>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; p++) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Test, ::testing::ValuesIn(cases), caseName);

TEST(Utf8, ASequenceIsMeasuredWithinTheBytesGiven)
{
    EXPECT_EQ(utf8SequenceLength("\xE3\x81\x82", 3), 3u);
    // Three bytes are needed but two given, so the answer is 0, not a partial length.
    EXPECT_EQ(utf8SequenceLength("\xE3\x81\x82", 2), 0u);
    EXPECT_EQ(utf8SequenceLength("A", 1), 1u);
    EXPECT_EQ(utf8SequenceLength("A", 0), 0u);
    EXPECT_EQ(utf8LeadLength(0xF4), 4u);
    EXPECT_EQ(utf8LeadLength(0xBF), 0u);
}

}  // namespace
