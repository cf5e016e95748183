// The key decoder fed with what xterm, tmux/screen and the Linux console send.
#include "platform/console/keys.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/charset.h"
#include "test_support.h"

namespace {

const std::string TIMEOUT = "<no byte within the Esc timeout>";

struct KeyCase {
    const char* name;
    std::vector<std::string> input;   // reads from the terminal, or TIMEOUT
    std::string keys;                 // what the program reads
};

std::string k(int scan) { return std::string(1, '\0') + static_cast<char>(scan); }

const KeyCase cases[] = {
    {"printable ASCII as itself", {"aZ9 ~\\"}, "aZ9 ~\\"},
    {"Enter is CR and Ctrl-J stays LF", {"\r\n"}, "\r\n"},
    {"Backspace as 127 or 8 gives 8", {"\x7f\x08"}, "\x08\x08"},
    {"Tab", {"\t"}, "\t"},
    {"other control keys as themselves", {"\x02\x1a"}, "\x02\x1a"},
    {"Ctrl-@ and Ctrl-A would read as a key prefix: dropped", {std::string("\0\x01x", 3)}, "x"},
    {"Esc alone after the timeout", {"\x1b", TIMEOUT}, "\x1b"},
    {"Esc waits for the timeout", {"\x1b"}, ""},
    {"Esc pressed twice", {"\x1b\x1b", TIMEOUT}, "\x1b\x1b"},
    {"Esc then an arrow key", {"\x1b\x1b[A"}, "\x1b" + k(72)},
    {"Esc, timeout, then an arrow key", {"\x1b", TIMEOUT, "\x1b[B"}, "\x1b" + k(80)},
    {"xterm arrows", {"\x1b[A\x1b[B\x1b[D\x1b[C"}, k(72) + k(80) + k(75) + k(77)},
    {"xterm application cursor keys", {"\x1bOA\x1bOB\x1bOD\x1bOC"}, k(72) + k(80) + k(75) + k(77)},
    {"xterm editing keys", {"\x1b[2~\x1b[3~\x1b[5~\x1b[6~\x1b[H\x1b[F\x1bOH\x1bOF"},
     k(82) + k(83) + k(73) + k(81) + k(71) + k(79) + k(71) + k(79)},
    {"xterm F1-F10",
     {"\x1bOP\x1bOQ\x1bOR\x1bOS\x1b[15~\x1b[17~\x1b[18~\x1b[19~\x1b[20~\x1b[21~"},
     k(59) + k(60) + k(61) + k(62) + k(63) + k(64) + k(65) + k(66) + k(67) + k(68)},
    {"tmux/screen and the Linux console Home and End", {"\x1b[1~\x1b[4~"}, k(71) + k(79)},
    {"Linux console F1-F5", {"\x1b[[A\x1b[[B\x1b[[C\x1b[[D\x1b[[E"}, k(59) + k(60) + k(61) + k(62) + k(63)},
    {"rxvt Home, End and F1-F4", {"\x1b[7~\x1b[8~\x1b[11~\x1b[14~"}, k(71) + k(79) + k(59) + k(62)},
    {"keys with modifiers as the key", {"\x1b[1;5A\x1b[5;2~\x1b[1;2P\x1b[1;3H"}, k(72) + k(73) + k(59) + k(71)},
    {"a sequence split between reads", {"\x1b", "[", "2", "~"}, k(82)},
    {"an unknown sequence is dropped whole", {"a\x1b[99~b\x1b[200~c\x1b[Zd\x1bOZe\x1b[[Zf"}, "abcdef"},
    {"Alt and a letter is dropped", {"\x1bxq"}, "q"},
    {"an unfinished sequence is dropped at the timeout", {"\x1b[1;", TIMEOUT, "z"}, "z"},
    {"a control byte breaks a sequence and counts", {"\x1b[1\r"}, "\r"},
    {"a Japanese character arrives as its two CP932 bytes", {"\xe3\x81\x82"}, "\x82\xa0"},
    {"a Japanese character split between reads", {"\xe6", "\xbc\xa2", "x"}, "\x8a\xbfx"},
    {"half-width katakana is one byte", {"\xef\xbd\xb1"}, "\xb1"},
    {"a character without a CP932 form is dropped", {"\xc3\xa9\xf0\x9f\x98\x80y"}, "y"},
    {"a broken UTF-8 character is dropped", {"\xe3\x81z\x81w"}, "zw"},
    {"Esc before a character: the character", {"\x1b\xe3\x81\x82"}, "\x82\xa0"},
};

class KeyDecoderTest : public ::testing::TestWithParam<KeyCase> {
protected:
    static void SetUpTestSuite()
    {
        charsetInitInCLocale();
    }
};

void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

TEST_P(KeyDecoderTest, Keys)
{
    const KeyCase& c = GetParam();
    KeyDecoder d;
    keyDecoderInit(&d, hostToCp932Strict, true);
    std::string keys;
    for (const std::string& read : c.input) {
        if (read == TIMEOUT)
            keyDecoderTimeout(&d, &keys);
        else
            keyDecoderFeed(&d, read, &keys);
    }
    EXPECT_EQ(keys, c.keys);
}

std::string caseName(const ::testing::TestParamInfo<KeyCase>& info)
{
    std::string name;
    for (const char* p = info.param.name; *p; p++) name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Terminals, KeyDecoderTest, ::testing::ValuesIn(cases), caseName);

TEST(KeyDecoder, TerminfoSequencesAreAddedButNeverReplaceKnownOnes)
{
    KeyDecoder d;
    keyDecoderInit(&d, hostToCp932Strict, true);
    keyDecoderAdd(&d, "\x1b[A", 80);     // a known sequence keeps its key
    keyDecoderAdd(&d, "\x1b[24~", 68);
    keyDecoderAdd(&d, "\x08", 83);       // not a sequence: ignored
    std::string keys;
    keyDecoderFeed(&d, "\x1b[A\x1b[24~\x08", &keys);
    EXPECT_EQ(keys, k(72) + k(68) + "\x08");
}

TEST(KeyDecoder, WaitingReportsAnUnfinishedKey)
{
    KeyDecoder d;
    keyDecoderInit(&d, hostToCp932Strict, true);
    std::string keys;
    keyDecoderFeed(&d, "\xe3\x81", &keys);
    EXPECT_TRUE(keyDecoderWaiting(&d));
    keyDecoderFeed(&d, "\x82", &keys);
    EXPECT_FALSE(keyDecoderWaiting(&d));
    EXPECT_EQ(keys, "\x82\xa0");
}

// A flush of the keyboard that comes between the bytes of a key drops that
// key whole: its last bytes never arrive as keys of their own, and the keys
// after it are kept.
TEST(KeyDecoder, AKeyCutByAFlushIsDroppedWholeAndTheNextOnesKept)
{
    struct Case {
        const char* before;   // what had come when the flush discarded it
        const char* after;    // what comes after the flush
        bool timeout;         // then the Esc timeout passes
        std::string keys;
    };
    const Case cases[] = {
        {"\x1b[", "Ax", false, "x"},                // the rest of Up: not the letter A
        {"\x1b[1;5", "Cy", false, "y"},             // a modified key
        {"\xe3\x81", "\x82z", false, "z"},            // a character cut after two bytes
        {"\x1b", "\x1b", true, "\x1b"},              // Esc, then Esc: only the second
        {"\x1b", "", true, ""},                      // a lone Esc before the flush
        {"\x1b", "\xe3\x81\x82", false, "\x82\xa0"},  // Esc, then a character: the character
        {"a", "[A", false, "[A"},                     // nothing unfinished: nothing dropped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.before) + "|" + c.after));
        KeyDecoder d;
        keyDecoderInit(&d, hostToCp932Strict, true);
        std::string discarded, keys;
        keyDecoderFeed(&d, c.before, &discarded);
        keyDecoderDropPending(&d);
        keyDecoderFeed(&d, c.after, &keys);
        if (c.timeout) keyDecoderTimeout(&d, &keys);
        EXPECT_EQ(keys, c.keys);
    }
}

}  // namespace
