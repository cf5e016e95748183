// Text-mode line reads straight from the file's buffer (dosGetLine), against
// a plain reading of the bytes: CRs taken out wherever they stand, the end at
// the Ctrl-Z, lines cut as fgets cuts them; mixed with dosGets and dosRead.
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "harness.h"
#include "test_support.h"
#include "platform/platform.h"

namespace {

class TextLinesTest : public ZekHostTest {};

// The text as a text-mode read delivers it.
std::string delivered(const std::string& raw)
{
    std::string text;
    for (char c : raw.substr(0, raw.find('\x1A')))
        if (c != '\r') text += c;
    return text;
}

// Random text far longer than the buffer: mostly CR LF lines, with lone CRs,
// runs of CRs, CRs just before a block boundary, NULs, long lines.
std::string randomText(unsigned seed, size_t size, bool withNuls = true)
{
    std::mt19937 random(seed);
    std::string raw;
    while (raw.size() < size) {
        int kind = static_cast<int>(random() % 20);
        size_t length = kind == 0 ? random() % 9000 : random() % 40;
        for (size_t i = 0; i < length; i++) {
            int b = static_cast<int>(random() % 64);
            raw += b == 0 ? '\r' : b == 1 && withNuls ? '\0' : static_cast<char>('A' + b % 26);
        }
        raw += kind < 14 ? "\r\n" : kind < 16 ? "\n" : kind < 17 ? "\r\r\n" : kind < 18 ? "\r" : "\n\r";
    }
    return raw;
}

}  // namespace

TEST_F(TextLinesTest, LinesFromTheBufferMatchAPlainReading)
{
    for (unsigned seed : {1u, 2u, 3u}) {
        std::string raw = randomText(seed, 300000);
        if (seed == 3) raw += std::string(70000, '\r') + "end\x1A" "after\r\n";
        writeFile("lines.txt", raw);
        std::string text = delivered(raw);
        for (size_t limit : {size_t(1), size_t(2), size_t(15), size_t(16), size_t(17), size_t(255),
                             size_t(8192), size_t(70000)}) {
            size_t cut = std::min<size_t>(limit, 65536);
            std::vector<std::string> want;
            for (size_t at = 0; at < text.size();) {
                size_t nl = text.find('\n', at);
                size_t len = std::min(cut, (nl == std::string::npos ? text.size() : nl + 1) - at);
                want.push_back(text.substr(at, len));
                at += len;
            }
            std::vector<std::string> got;
            DosFile* f = dosOpen("LINES.TXT", DOS_READ_TEXT);
            ASSERT_NE(f, nullptr);
            size_t length = 0;
            while (const char* line = dosGetLine(f, limit, &length)) got.emplace_back(line, length);
            EXPECT_EQ(dosGetLine(f, limit, &length), nullptr);   // the end stays the end
            EXPECT_EQ(dosClose(f), 0);
            ASSERT_EQ(got.size(), want.size()) << "seed " << seed << " limit " << limit;
            for (size_t i = 0; i < got.size(); i++)
                ASSERT_EQ(got[i], want[i]) << "seed " << seed << " limit " << limit << " line " << i;
        }
    }
}

TEST_F(TextLinesTest, LineReadsMixedWithOtherReadsDeliverTheText)
{
    std::string raw = randomText(7, 250000, false);   // dosGets cannot tell of a NUL
    writeFile("mixed.txt", raw);
    std::string text = delivered(raw);
    DosFile* f = dosOpen("MIXED.TXT", DOS_READ_TEXT);
    ASSERT_NE(f, nullptr);
    std::string mixed;
    std::vector<char> buf(100000);
    for (int i = 0;; i++) {
        size_t length = 0;
        if (i % 3 == 0) {
            const char* line = dosGetLine(f, 1 + i * 37 % 300, &length);
            if (!line) break;
            mixed.append(line, length);
        } else if (i % 3 == 1) {
            if (!dosGets(buf.data(), 2 + i * 53 % 200, f)) break;
            mixed += buf.data();
        } else {
            long n = dosRead(buf.data(), 1 + i * 997 % 90000, f);
            if (n <= 0) break;
            mixed.append(buf.data(), static_cast<size_t>(n));
        }
    }
    EXPECT_EQ(dosClose(f), 0);
    EXPECT_EQ(mixed.size(), text.size());
    EXPECT_TRUE(mixed == text);   // not EXPECT_EQ: a quarter of a megabyte on failure
}

TEST_F(TextLinesTest, BinaryLineReadsKeepTheirCarriageReturns)
{
    writeFile("b.bin", "one\r\ntwo\x1A" "three");
    DosFile* f = dosOpen("B.BIN", DOS_READ_BINARY);
    ASSERT_NE(f, nullptr);
    size_t length = 0;
    const char* line = dosGetLine(f, 100, &length);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line, length), "one\r\n");
    line = dosGetLine(f, 4, &length);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line, length), "two\x1A");
    line = dosGetLine(f, 100, &length);
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(std::string(line, length), "three");
    EXPECT_EQ(dosGetLine(f, 100, &length), nullptr);
    EXPECT_EQ(dosClose(f), 0);
}
