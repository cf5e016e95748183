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
