// Host names with characters Shift-JIS lacks (é, ö, an emoji): the screen
// shows one replacement character of each one's width, while the store, the
// catalogue and pipe mode keep the host's own bytes.
#include <string>
#include <vector>

#include "core/result_store.h"
#include "image_fixtures.h"
#include "search_testing.h"
#include "search/search.h"

namespace {

class HostCharactersTest : public SearchTest {
protected:
    Piped zek(const std::string& args) { return runPiped(cDir, args, "", root + "/stderr"); }

    std::vector<std::string> storedBytes()
    {
        std::vector<std::string> out;
        for (unsigned i = 0; i < resultStore.entryCount && i < unsigned(MAX_RESULTS); i++)
            out.push_back(resultStore.entryText[i] ? resultStore.entryText[i] : "");
        return out;
    }
};

}  // namespace

TEST_F(HostCharactersTest, ScreenShowsAReplacementOfEachWidthAndTheStoreKeepsTheName)
{
    writeFile("DIR/caf\xC3\xA9.txt", "");            // é: one column
    writeFile("DIR/\xF0\x9F\x98\x80.txt", "");       // an emoji: two columns
    writeFile("DIR/\xE6\x97\xA5\xE6\x9C\xAC.txt", "");   // 日本: CP932 has them
    headlessStart(25, 3);
    headlessKeys("\r");
    EXPECT_EQ(runUntilWait({"/W", "C:\\DIR", "*.*"}), -2);   // the selection screen waits
    std::string shown = screen();
    EXPECT_NE(shown.find("caf?.txt"), std::string::npos) << shown;
    EXPECT_NE(shown.find("〓.txt"), std::string::npos) << shown;
    EXPECT_NE(shown.find("日本.txt"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("ﾃ"), std::string::npos) << shown;
    // The store and the catalogue hold the host's bytes, which name the file.
    std::vector<std::string> stored = storedBytes();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[0], "caf\xC3\xA9.txt    ");
    EXPECT_EQ(stored[1], "\x93\xFA\x96\x7B.txt     ");
    EXPECT_EQ(stored[2], "\xF0\x9F\x98\x80.txt     ");
    closeResultFile();
    EXPECT_NE(resultFileText().find("caf\xC3\xA9.txt"), std::string::npos);
}

// A ZIP made on a UTF-8 host names its members in UTF-8: pipe mode prints the
// host's own bytes, not those bytes read as Shift-JIS.
TEST_F(HostCharactersTest, PipeModeGivesAMembersHostBytes)
{
    if (!toolsAvailable({"zip"})) GTEST_SKIP() << "zip missing (scripts/prepare.sh test installs it)";
    writeFile("SRC/File 2 - \xC3\xB6.txt", "two\n");
    ASSERT_EQ(runShell("cd " + shellQuote(cDir + "/SRC") + " && zip -q -X ../ARC.ZIP *"), 0);
    Piped r = zek("/L 'C:\\' '*.TXT'");
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{cDir + "/ARC.ZIP>File_2_-_\xC3\xB6.txt"})) << r.err;
    headlessStart(25, 3);
    headlessKeys("\r");
    EXPECT_EQ(runUntilWait({"/L", "C:\\", "*.TXT"}), -2);
    EXPECT_NE(screen().find("ARC.ZIP      >File_2_-_?.txt"), std::string::npos) << screen();
}
