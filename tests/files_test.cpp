// Text and binary files by DOS path, and the directory and delete services.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "harness.h"
#include "test_support.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

class FilesTest : public ZekHostTest {
protected:
    std::vector<std::string> readLines(const char* path, int size = 256)
    {
        std::vector<std::string> lines;
        DosFile* f = dosOpen(path, DOS_READ_TEXT);
        if (!f) return {"<cannot open>"};
        std::vector<char> buf(size);
        while (dosGets(buf.data(), size, f)) lines.emplace_back(buf.data());
        dosClose(f);
        return lines;
    }
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(FilesTest, TextReadsDropCarriageReturnsAndEndAtCtrlZ)
{
    writeFile("a.txt", "one\r\ntwo\r\r\nthree\nfour\x1A" "after\r\n");
    EXPECT_EQ(readLines("A.TXT"), (V{"one\n", "two\n", "three\n", "four"}));
    writeFile("b.txt", "abcdefgh\r\n");
    EXPECT_EQ(readLines("b.txt", 4), (V{"abc", "def", "gh\n"}));   // like fgets
    writeFile("c.bin", "x\r\ny\x1Az");
    DosFile* f = dosOpen("c.bin", DOS_READ_BINARY);
    ASSERT_NE(f, nullptr);
    char buf[16] = {};
    EXPECT_EQ(dosRead(buf, sizeof buf, f), 6);
    EXPECT_EQ(std::string(buf, 6), std::string("x\r\ny\x1Az"));
    EXPECT_EQ(dosClose(f), 0);
}

// Reads far longer than any buffer: lines across block boundaries, a stretch
// of nothing but CRs, the Ctrl-Z late in the file; line reads and block reads
// mixed on one file deliver the same text as a byte-by-byte reading.
TEST_F(FilesTest, LongTextReadsMatchAByteByByteReading)
{
    std::string raw;
    for (int i = 0; raw.size() < 150000; i++) {
        raw += std::string(static_cast<size_t>(i * 7919 % 300), static_cast<char>('a' + i % 26));
        raw += i % 3 ? "\r\n" : i % 5 ? "\n" : "\r\r\n";
    }
    raw += std::string(70000, '\r');
    raw += "tail\r\n\x1A" "after the end\r\n";
    writeFile("long.txt", raw);
    std::string text;
    for (char c : raw.substr(0, raw.find('\x1A')))
        if (c != '\r') text += c;

    for (int size : {2, 17, 256, 70001}) {
        std::vector<std::string> want;   // the lines as fgets would cut them
        for (size_t at = 0; at < text.size();) {
            size_t nl = text.find('\n', at);
            size_t len = std::min<size_t>(size - 1, (nl == std::string::npos ? text.size() : nl + 1) - at);
            want.push_back(text.substr(at, len));
            at += len;
        }
        std::vector<std::string> got;
        DosFile* f = dosOpen("LONG.TXT", DOS_READ_TEXT);
        ASSERT_NE(f, nullptr);
        std::vector<char> buf(size);
        while (dosGets(buf.data(), size, f)) got.emplace_back(buf.data());
        EXPECT_EQ(dosClose(f), 0);
        EXPECT_EQ(got, want) << "size " << size;
    }

    DosFile* f = dosOpen("LONG.TXT", DOS_READ_TEXT);
    ASSERT_NE(f, nullptr);
    std::string mixed;
    std::vector<char> buf(100000);
    for (int i = 0;; i++) {
        if (i % 2) {
            if (!dosGets(buf.data(), 300, f)) break;
            mixed += buf.data();
        } else {
            long n = dosRead(buf.data(), 1 + i * 997 % 90000, f);
            if (n <= 0) break;
            mixed.append(buf.data(), static_cast<size_t>(n));
        }
    }
    EXPECT_EQ(dosRead(buf.data(), 10, f), 0);   // still the end after the Ctrl-Z
    EXPECT_EQ(dosGets(buf.data(), 10, f), nullptr);
    EXPECT_EQ(dosClose(f), 0);
    EXPECT_EQ(mixed, text);
}

TEST_F(FilesTest, AppendWritesCrLfAndKeepsWhatIsThere)
{
    writeFile("TMP/ZEK.DAT", "old\r\n");
    DosFile* f = dosOpen("C:\\TMP\\zek.dat", DOS_APPEND_TEXT);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dosPuts("C:\\DOC\n", f), 0);
    EXPECT_EQ(dosPuts("README.TXT   \n", f), 0);
    EXPECT_EQ(dosWrite("x\ny", 3, f), 3);
    EXPECT_EQ(dosClose(f), 0);
    EXPECT_EQ(readFile("TMP/ZEK.DAT"), "old\r\nC:\\DOC\r\nREADME.TXT   \r\nx\r\ny");
    // A new file is created under the name as given.
    f = dosOpen("TMP\\NEW.DAT", DOS_APPEND_TEXT);
    ASSERT_NE(f, nullptr);
    dosPuts("n\n", f);
    dosClose(f);
    EXPECT_EQ(readFile("TMP/NEW.DAT"), "n\r\n");
}

TEST_F(FilesTest, BinaryWritesReplaceTheFile)
{
    writeFile("out.bin", "a much longer old content");
    DosFile* f = dosOpen("OUT.BIN", DOS_WRITE_BINARY);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dosWrite("new\n", 4, f), 4);
    EXPECT_EQ(dosClose(f), 0);
    EXPECT_EQ(readFile("out.bin"), "new\n");
}

TEST_F(FilesTest, NothingIsWrittenThroughALink)
{
    writeFile("secret.txt", "keep");
    ASSERT_EQ(symlink((cDir + "/secret.txt").c_str(), (cDir + "/TMP/ZEK.DAT").c_str()), 0);
    EXPECT_EQ(dosOpen("C:\\TMP\\ZEK.DAT", DOS_APPEND_TEXT), nullptr);
    EXPECT_EQ(dosOpen("C:\\TMP\\ZEK.DAT", DOS_WRITE_BINARY), nullptr);
    EXPECT_EQ(readFile("secret.txt"), "keep");
    // Reading through a link to a regular file is fine.
    EXPECT_EQ(readLines("C:\\TMP\\ZEK.DAT"), (V{"keep"}));
}

TEST_F(FilesTest, FifosAndDirectoriesAreNotOpened)
{
    ASSERT_EQ(mkfifo((cDir + "/pipe").c_str(), 0600), 0);
    makeDir("dir");
    for (int mode : {DOS_READ_TEXT, DOS_READ_BINARY, DOS_APPEND_TEXT, DOS_WRITE_BINARY}) {
        EXPECT_EQ(dosOpen("pipe", mode), nullptr) << mode;   // must not block either
        EXPECT_EQ(dosOpen("dir", mode), nullptr) << mode;
    }
    EXPECT_EQ(dosOpen("missing.txt", DOS_READ_TEXT), nullptr);
    EXPECT_EQ(dosOpen("nodir\\new.txt", DOS_APPEND_TEXT), nullptr);
}

TEST_F(FilesTest, DirectoriesAndDeletion)
{
    EXPECT_EQ(dosMkDir("C:\\TMP\\$ZEK"), 0);
    EXPECT_TRUE(exists("TMP/$ZEK"));
    EXPECT_EQ(dosMkDir("c:\\tmp\\$zek"), -1);   // exists, whatever the case
    writeFile("TMP/$ZEK/ZEK.DAT", "x");
    EXPECT_EQ(dosRmDir("C:\\TMP\\$ZEK"), -1);   // not empty
    EXPECT_EQ(dosDeleteFile("C:\\TMP\\$zek\\zek.dat"), 0);
    EXPECT_FALSE(exists("TMP/$ZEK/ZEK.DAT"));
    EXPECT_EQ(dosDeleteFile("C:\\TMP\\$ZEK"), -1);   // a directory is not a file
    ASSERT_EQ(dosChDir("C:\\TMP\\$ZEK"), 0);
    EXPECT_EQ(dosRmDir("C:\\TMP\\$ZEK"), -1);   // the current directory stays
    ASSERT_EQ(dosChDir(".."), 0);
    EXPECT_EQ(dosRmDir("$ZEK"), 0);
    EXPECT_FALSE(exists("TMP/$ZEK"));
    // Deleting a link removes the link, not its target.
    writeFile("target", "t");
    ASSERT_EQ(symlink("../target", (cDir + "/TMP/link").c_str()), 0);
    EXPECT_EQ(dosDeleteFile("link"), 0);
    EXPECT_TRUE(exists("target"));
}
