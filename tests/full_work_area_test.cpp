// A work area without room: a listing needs none (it is kept in memory),
// nor does a content search (members are read through a pipe, the list of
// those holding the text is kept in memory);
// an extraction that cannot be written whole ends the run with its message
// and exit code 3, never with a silently shorter result, while a member that
// is only too large for it is skipped with its message. The work area is a small tmpfs in a mount
// namespace of its own; where mounting is not allowed the tests skip.
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "harness.h"
#include "lzh_builder.h"
#include "test_support.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

class FullWorkAreaTest : public ZekTest {
protected:
    void SetUp() override
    {
        ZekTest::SetUp();
        unsetenv("XDG_RUNTIME_DIR");
    }

    // zek ARGS in pipe mode with TMP on a tmpfs of `sizeK` KiB, of which
    // `fillK` KiB are taken. False when no tmpfs can be mounted.
    bool zekOnSmallTmp(int sizeK, int fillK, const std::string& args, Piped* r, const std::string& env = "")
    {
        std::string tmp = cDir + "/TMP";
        std::string script = "mount -t tmpfs -o size=" + std::to_string(sizeK) + "k none " + shellQuote(tmp) +
                             " || exit 99; dd if=/dev/zero of=" + shellQuote(tmp + "/filler") +
                             " bs=1k count=" + std::to_string(fillK) + " 2>/dev/null; cd " + shellQuote(cDir) +
                             " && " + env + " " + shellQuote(ZEK_BINARY) + " " + args + " </dev/null >" +
                             shellQuote(root + "/out") + " 2>" + shellQuote(root + "/err") + "; echo $? >" +
                             shellQuote(root + "/rc") + "; rm -f " + shellQuote(tmp + "/filler") + "; ls -A " +
                             shellQuote(tmp) + " >" + shellQuote(root + "/left");
        if (runShell("unshare -m sh -c " + shellQuote(script) + " 2>/dev/null") != 0) return false;
        r->code = std::stoi(readHostFile(root + "/rc"));
        r->out = readHostFile(root + "/out");
        r->err = readHostFile(root + "/err");
        return true;
    }
};

// 300 members make a listing of about 21 KB; 8 KiB are free: every member
// is found all the same.
TEST_F(FullWorkAreaTest, AListingNeedsNoRoomInTheWorkArea)
{
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 300; i++) {
        char name[16];
        snprintf(name, sizeof name, "M%03d.TXT", i);
        members.push_back({name, "x"});
    }
    writeFile("ARC/MANY.LZH", storedArchive(members));
    Piped r;
    if (!zekOnSmallTmp(64, 56, "/L 'C:\\ARC' '*.TXT'", &r)) GTEST_SKIP() << "mounting a tmpfs is not allowed here";
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 300) << r.out;
    EXPECT_NE(r.out.find("MANY.LZH>M299.TXT\n"), std::string::npos) << r.out;
    EXPECT_EQ(readHostFile(root + "/left"), "") << "the run's directories are gone";
}

// An inner archive of 100 KB where 48 KiB are free: stopped by the full
// disk (with a limit set high), or already the copy of an archive with a
// long path does not fit: the run ends with exit 3. Refused at the size
// limit (the default, from the free space), it is skipped with its message
// and the search goes on to Z.TXT (exit 2). Nothing half-written stays.
TEST_F(FullWorkAreaTest, AnExtractionWithoutRoomEndsTheRunWithExitThree)
{
    std::string inner = storedArchive({{"BIG.DAT", std::string(100 * 1024, 'b')}});
    std::string outer = storedArchive({{"A.TXT", "a"}, {"INNER.LZH", inner}, {"Z.TXT", "z"}});
    const std::string longDir = "ARC/A_DIRECTORY_WITH_A_LONG_NAME";   // the path passes 40 bytes
    writeFile("ARC/OUTER.LZH", outer);
    writeFile(longDir + "/OUTER.LZH", outer);
    struct Case {
        std::string dir, env;
        int code;
    };
    for (const Case& c : {Case{"ARC", "", 2}, Case{"ARC", "ZEK_LHA_LIMIT=10G", 3}, Case{longDir, "", 3}}) {
        SCOPED_TRACE(c.dir + " " + c.env);
        std::string dos = "C:\\" + c.dir;
        std::replace(dos.begin(), dos.end(), '/', '\\');
        Piped r;
        if (!zekOnSmallTmp(64, 16, "/N '" + dos + "' '*.*'", &r, c.env))
            GTEST_SKIP() << "mounting a tmpfs is not allowed here";
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find("解凍できませんでした : " + dos + "\\OUTER.LZH -> INNER.LZH"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find("テンポラリを確認してください。") != std::string::npos, c.code == 3) << r.err;
        EXPECT_EQ(r.out.find("OUTER.LZH>Z.TXT") != std::string::npos, c.code == 2) << r.out;
        EXPECT_EQ(readHostFile(root + "/left"), "");
    }
}

// A content search with the work area full (a tmpfs without a free block) or
// with no file allowed to grow (ulimit -f 0): the text is found on disk and
// in members of an LZH, a ZIP and a gzip file all the same (and in the
// stored LZH's own bytes). The write that
// a nested archive still needs (its copy, with N) is reported: the message
// and exit 3, not a silently shorter result.
TEST_F(FullWorkAreaTest, AContentSearchNeedsNoRoomButANestedCopyIsReported)
{
    writeFile("DATA/NOTE.TXT", "a zekNeedle on disk\n");
    writeFile("DATA/PLAIN.TXT", "nothing\n");
    writeFile("DATA/PACK.LZH", storedArchive({{"IN.TXT", "ZEKNEEDLE in an lzh"}, {"OUT.TXT", "none"}}));
    writeFile("ZIPSRC/ZIPPED.TXT", "in a zip: zekneedle " + std::string(4000, 'z'));
    writeFile("ZIPSRC/OTHER.TXT", std::string(4000, 'o'));
    writeFile("ZIPSRC/GZ.TXT", "in a gzip: zekneedle " + std::string(4000, 'g'));
    ASSERT_EQ(runShell("cd " + shellQuote(cDir + "/ZIPSRC") + " && zip -q " + shellQuote(cDir + "/DATA/ARC.ZIP") +
                       " ZIPPED.TXT OTHER.TXT && gzip -n GZ.TXT && mv GZ.TXT.gz " + shellQuote(cDir + "/DATA/GZ.TXT.GZ")),
              0);
    std::string inner = storedArchive({{"DEEP.TXT", std::string(100 * 1024, 'd') + "zekneedle"}});
    writeFile("NEST/OUTER.LZH", storedArchive({{"INNER.LZH", inner}, {"Z.TXT", "zekneedle"}}));
    const std::vector<std::string> found = {"DATA/ARC.ZIP>ZIPPED.TXT", "DATA/GZ.TXT.GZ>GZ.TXT", "DATA/NOTE.TXT",
                                            "DATA/PACK.LZH", "DATA/PACK.LZH>IN.TXT"};   // stored: the archive too
    struct Case {
        const char* how;
        int sizeK, fillK;
        std::string env;
    };
    for (const Case& c : {Case{"a full tmpfs", 64, 64, "ZEK_LHA_LIMIT=10G"}, Case{"files of 8 KiB at most", 1024, 0, "prlimit --fsize=8192 --"}}) {
        SCOPED_TRACE(c.how);
        Piped r;
        if (!zekOnSmallTmp(c.sizeK, c.fillK, "/SL 'C:\\DATA' '*.*' --contains zekneedle", &r, c.env))
            GTEST_SKIP() << "mounting a tmpfs is not allowed here";
        EXPECT_EQ(r.code, 0) << r.err;
        std::vector<std::string> lines;
        for (size_t at = 0, end; (end = r.out.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(r.out.substr(at, end - at));
        std::sort(lines.begin(), lines.end());
        std::vector<std::string> want;
        for (const std::string& f : found) want.push_back(cDir + "/" + f);
        EXPECT_EQ(lines, want) << r.err;
        EXPECT_EQ(readHostFile(root + "/left"), "") << "the run's directories are gone";

        ASSERT_TRUE(zekOnSmallTmp(c.sizeK, c.fillK, "/N 'C:\\NEST' '*.*' --contains zekneedle", &r, c.env));
        EXPECT_EQ(r.code, 3) << r.err;
        EXPECT_NE(r.err.find("解凍できませんでした : C:\\NEST\\OUTER.LZH -> INNER.LZH"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("テンポラリを確認してください。"), std::string::npos) << r.err;
        EXPECT_EQ(r.out.find("DEEP.TXT"), std::string::npos) << r.out;
        EXPECT_EQ(readHostFile(root + "/left"), "");
    }
}

}  // namespace
