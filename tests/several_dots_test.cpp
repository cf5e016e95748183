// Names with several dots: the extension is the piece behind the last dot,
// the name part the first piece, wherever a name is tested: a file on disk,
// an archive member, a catalogue line.
#include <string>

#include "lzh_builder.h"
#include "search_testing.h"

namespace {

class SeveralDotsTest : public SearchTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SearchTest::SetUp());
        writeFiles("T", {"README.TXT", "README.first.txt", "foo.tar.gz", "notes.txt.bak", "plain"});
        writeFile("T/DOCS.LZH", storedArchive({{"README.first.txt", "first\n"}, {"foo.tar.gz", "gz"}, {"X.DOC", "x"}}));
    }

    // The entry texts a run stores (without their filling blanks).
    std::vector<std::string> found(const std::vector<std::string>& args)
    {
        headlessStart(25, 3);
        headlessKeys("\r" + LEAVE_SELECTION);
        int code = run(args);
        EXPECT_EQ(code, leftSelectionCode()) << screen();
        std::vector<std::string> texts;
        for (auto& [dir, text] : storedEntries()) {
            std::string t;
            for (char c : text)
                if (c != ' ') t += c;
            texts.push_back(t);
        }
        return texts;
    }
};

TEST_F(SeveralDotsTest, OnDiskInAnArchiveAndInTheCatalogue)
{
    struct Case {
        const char* spec;
        std::vector<std::string> texts;   // disk order: DOCS.LZH and its members first
    } cases[] = {
        {"*.TXT", {"DOCS.LZH>README.first.txt", "README.TXT", "README.first.txt"}},
        {"README.*", {"DOCS.LZH>README.first.txt", "README.TXT", "README.first.txt"}},
        {"*.GZ", {"DOCS.LZH>foo.tar.gz", "foo.tar.gz"}},
        {"FOO.*", {"DOCS.LZH>foo.tar.gz", "foo.tar.gz"}},
        {"*.BAK", {"notes.txt.bak"}},
        {"*.DOC", {"DOCS.LZH>X.DOC"}},   // one dot: as always
        {"PLAIN", {"plain"}},
    };
    // The catalogue of everything, written by one search.
    found({"/LW", "C:\\T", "*.*"});
    const std::string catalogue = readFile("TMP/ZEK.DAT");
    ASSERT_NE(catalogue.find("README.first.txt"), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        EXPECT_EQ(found({"/L", "C:\\T", c.spec}), c.texts);
        EXPECT_EQ(found({"/RL", "C:\\TMP\\ZEK.DAT", c.spec}), c.texts);
    }
    // Without L the catalogue's plain lines alone.
    EXPECT_EQ(found({"/R", "C:\\TMP\\ZEK.DAT", "*.TXT"}), (std::vector<std::string>{"README.TXT", "README.first.txt"}));
}

}  // namespace
