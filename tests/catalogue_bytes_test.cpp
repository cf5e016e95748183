// Catalogue lines with bytes the program never writes: a NUL ends the line
// where it stands, CRs anywhere are taken out, a line is cut for the name
// test only where the search itself would cut it.
#include <string>

#include "harness.h"
#include "test_support.h"

using namespace std::string_literals;

namespace {

class CatalogueBytesTest : public ZekTest {
protected:
    Entries search(const std::string& content, const std::string& options, const std::string& spec)
    {
        writeFile("CAT/ZEK.DAT", content);
        headlessStart(25, 3);
        headlessKeys("\r\x1b\r\x1b");   // start; quit, confirm, keep the directory
        run({options, "C:\\CAT\\ZEK.DAT", spec});
        return storedEntries();
    }
};

}  // namespace

TEST_F(CatalogueBytesTest, NulsAndStrayCarriageReturns)
{
    struct Case {
        std::string name, options, spec, content;
        Entries expected;
    } cases[] = {
        {"a NUL ends the line", "/RL", "*.TXT",
         "C:\\A\r\nONE.TXT\0JUNK.DOC\r\nTWO\0.TXT\r\nTHREE.TXT\r\n"s,
         {{"C:\\A", "ONE.TXT      "}, {"C:\\A", "THREE.TXT    "}}},
        {"a NUL before the first '>' hides the member", "/RN", "*.TXT",
         "C:\\A\r\nARC.TXT\0>X.DOC\r\nARC.LZH>\0X.TXT\r\nB.LZH>Y.TXT\0Z\r\n"s,
         {{"C:\\A", "ARC.TXT      "}, {"C:\\A", "B.LZH        >Y.TXT"}}},
        {"CRs anywhere are taken out", "/RN", "*.TXT",
         "C:\\A\r\nT\rWO.TXT\r\nTHREE.TXT\r\r\r\n\rARC.LZH>IN\rNER.TXT\r\nLAST.TXT\r",
         {{"C:\\A", "TWO.TXT      "}, {"C:\\A", "THREE.TXT    "}, {"C:\\A", "ARC.LZH      >INNER.TXT"},
          {"C:\\A", "LAST.TXT     "}}},
        {"names of eight bytes and more, compared folded, kept as written", "/RN", "target42.txt",
         "c:\\a\r\ntarget42.txt\r\nTARGET42.TX\r\nTARGET42.TXTX\r\nxTARGET42.TXT\r\nARC.LZH>..target42.txt \r\n"
         "ARC.LZH>TARGET42\r\nA.LZH>B.LZH>tArGeT42.tXt\r\n",
         {{"C:\\a", "target42.txt "}, {"C:\\a", "TARGET42.TXTX"}, {"C:\\a", "ARC.LZH      >..target42.txt"},
          {"C:\\a", "A.LZH        >B.LZH>tArGeT42.tXt"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(search(c.content, c.options, c.spec), c.expected);
    }
}

// The reader takes a short line apart several bytes at a time: a CR, a NUL
// or the first '>' is found wherever it stands, in lines of every length.
TEST_F(CatalogueBytesTest, ABytesPlaceInTheLineMattersNot)
{
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    auto pad13 = [](std::string s) { return s.size() < 13 ? s + std::string(13 - s.size(), ' ') : s; };
    std::string content = "C:\\A\r\n";
    Entries expected;
    for (size_t length = 1; length <= 20; length++) {
        for (size_t k = 0; k < length; k++) {
            std::string w = letters.substr(length - 1, 1) + letters.substr(0, length - 1);   // distinct per length
            std::string before = w.substr(0, k), after = w.substr(k);
            content += before + "\r" + after + "\r\n";   // a CR inside: taken out
            expected.push_back({"C:\\A", pad13(w)});
            content += before + std::string(1, '\0') + "ZZ" + after + ".Q\r\n";   // a NUL: the line ends there
            if (k > 0) expected.push_back({"C:\\A", pad13(before)});
            content += "R" + before + ".LZH>" + after + ".TXT\r\n";   // the first '>' anywhere
            expected.push_back({"C:\\A", pad13("R" + before + ".LZH") + ">" + after + ".TXT"});
            content += "S" + before + ".LZH>" + after + ">IN.TXT\r\n";   // and a second one after it
            expected.push_back({"C:\\A", pad13("S" + before + ".LZH") + ">" + after + ">IN.TXT"});
        }
    }
    EXPECT_EQ(search(content, "/RN", "*.*"), expected);
}
