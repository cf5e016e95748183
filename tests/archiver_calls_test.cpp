// The archiver calls of the platform with the real archiver and real archives:
// the listing file, and extraction into the current directory under names the
// core finds again by the member's own bytes.
#include <unistd.h>

#include <string>

#include "harness.h"
#include "test_support.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

class ArchiverCallsTest : public ZekTest {
protected:
    void SetUp() override
    {
        ZekTest::SetUp();
        copyFixture("TOOLS.LZH", "arc/TOOLS.LZH");
        copyFixture("JAPAN.LZH", "arc/japan.lzh");
        makeDir("TMP/$ZEK");
        ASSERT_NO_FATAL_FAILURE(startHost(cDir));
        ASSERT_EQ(dosChDir("C:\\TMP\\$ZEK"), 0);
    }
};

}  // namespace

TEST_F(ArchiverCallsTest, ListingLandsInTheCurrentDirectory)
{
    EXPECT_EQ(dosRunLhaList("C:\\ARC\\TOOLS.LZH", "ZEK.DAT"), 0);
    std::string listing = readFile("TMP/$ZEK/ZEK.DAT");
    EXPECT_NE(listing.find("\n  READ.TXT "), std::string::npos) << listing;
    EXPECT_NE(listing.find("\n  NOTES.TXT "), std::string::npos) << listing;
    // A missing archive gives a failure, and the archiver's message stays off the screen.
    EXPECT_NE(dosRunLhaList("C:\\ARC\\NONE.LZH", "ZEK.DAT"), 0);
    EXPECT_EQ(screen().find("NONE"), std::string::npos) << screen();
}

TEST_F(ArchiverCallsTest, ExtractedMemberIsFoundAndDeletedByItsOwnBytes)
{
    // ソフト.TXT, stored in Shift-JIS with a 0x5C trail byte.
    const char* member = "\x83\x5C\x83\x74\x83\x67.TXT";
    EXPECT_EQ(dosRunLhaExtract("-a0n2", "..\\..\\ARC\\JAPAN.LZH", member), 0) << screen();
    EXPECT_TRUE(exists("TMP/$ZEK/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.TXT"));   // the host's own charset
    DosFind f;
    ASSERT_EQ(dosFindFirst("*.*", 0x06, &f), 0);
    EXPECT_STREQ(f.name, member);
    dosFindClose(&f);
    EXPECT_EQ(dosDeleteFile(member), 0);
    EXPECT_FALSE(exists("TMP/$ZEK/\xE3\x82\xBD\xE3\x83\x95\xE3\x83\x88.TXT"));
    // A member that is not there: a failure, with the archiver's message on the screen.
    EXPECT_NE(dosRunLhaExtract("-a0", "C:\\ARC\\TOOLS.LZH", "MISSING.TXT"), 0);
    EXPECT_NE(screen().find("MISSING.TXT"), std::string::npos) << screen();
}
