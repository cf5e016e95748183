// The search argument and the name test: pure functions, no console.
#include <gtest/gtest.h>

#include <string>

#include <unistd.h>

#include "core/search_argument.h"
#include "core/search_options.h"
#include "core/sjis.h"
#include "driver/driver.h"
#include "harness.h"
#include "platform/host/host.h"
#include "search/search.h"

namespace {

std::string upcased(std::string text)
{
    upcaseSjis(text.data());
    return text;
}

TEST(UpcaseSjis, AsciiFoldsAndDoubleByteCharactersAreProtected)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"readme.txt", "README.TXT"},
        {"a-z{}`@", "A-Z{}`@"},
        // Every lead byte protects the byte after it, 0xFD and 0xFE included.
        {"\x81z", "\x81z"},
        {"\x9Fz", "\x9Fz"},
        {"\xE0z", "\xE0z"},
        {"\xFCz", "\xFCz"},
        {"\xFDz", "\xFDz"},
        {"\xFEz", "\xFEz"},
        // 0x80, 0xFF and the half-width katakana are single bytes.
        {"\x80z", "\x80Z"},
        {"\xFFz", "\xFFZ"},
        {"\xA0z", "\xA0Z"},
        {"\xDFz", "\xDFZ"},
        // Protection covers one byte only; the walk goes on behind the pair.
        {"\x82\x60zz", "\x82\x60ZZ"},
        {"z\x82zz", "Z\x82zZ"},
        // A lead byte right before the end leaves the end alone.
        {"ab\x81", "AB\x81"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(upcased(c.in), c.out) << c.in;
        std::string counted = c.in;
        upcaseSjis(counted.data(), counted.size());
        EXPECT_EQ(counted, c.out) << c.in;
        EXPECT_TRUE(sameIgnoringCaseSjis(c.in.data(), c.in.size(), c.out.data(), c.out.size())) << c.in;
    }
    // The second byte of a double-byte character compares exactly, even one
    // that looks like a letter: 83 61 and 83 41 are two characters.
    const std::pair<std::string, std::string> different[] = {
        {"\x83\x61", "\x83\x41"}, {"A\x83\x61", "a\x83\x41"}, {"AB", "ABC"}, {"A", "B"},
    };
    for (const auto& [a, b] : different) {
        EXPECT_FALSE(sameIgnoringCaseSjis(a.data(), a.size(), b.data(), b.size())) << a << " / " << b;
        EXPECT_FALSE(sameIgnoringCaseSjis(b.data(), b.size(), a.data(), a.size())) << a << " / " << b;
    }
}

class ArchiveKindsTest : public ZekTest {};

// A kind of ZEK_ARCHIVES is found in a disk name and in a member's name
// whatever the case of its ASCII letters; a Shift-JIS character of a kind
// keeps its second byte, even one that looks like a letter (83 61 and 83 41
// are two characters).
TEST_F(ArchiveKindsTest, DiskNamesFoldTheCaseOfLettersOnly)
{
    setenv("ZEK_ARCHIVES", "lzh,\xE3\x83\x82", 1);   // "ヂ", CP932 83 61
    ASSERT_EQ(chdir(cDir.c_str()), 0);
    std::string error;
    ASSERT_EQ(hostInit(&error), 0) << error;
    loadArchiveKinds();
    struct Case {
        const char* name;
        int disk, member;
    } cases[] = {
        {"GAME.LZH", 1, 1}, {"game.lzh", 1, 1},           {"GAME.\x83\x61", 1, 1},
        {"GAME.\x83\x41", 0, 0}, {"GAME.LZ", 0, 0}, {"GAME", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isArchiveFile(c.name), c.disk) << c.name;
        EXPECT_EQ(isArchiveMember(c.name), c.member) << c.name;
    }
}

TEST(MatchPattern, WildcardsAndExactEnds)
{
    struct Case {
        const char* pattern;
        const char* name;
        int result;
    } cases[] = {
        {"README", "README", 0},
        {"README", "READM", -1},
        {"README", "READMEX", -1},
        {"AB?", "ABC", 0},
        {"AB?", "AB", -1},
        {"AB?", "ABCD", -1},
        {"A*B", "AXYZ", 0},     // everything after '*' is ignored
        {"A*", "A", 0},
        {"*", "", 0},
        {"?", "", -1},
        {"", "", 0},
        {"", "A", -1},
        {"??", "\x88\xa4", 0},   // a double-byte character needs two '?'
        {"?", "\x88\xa4", -1},
        {"readme", "README", -1},  // no case folding here
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchPattern(c.pattern, c.name), c.result) << c.pattern << " / " << c.name;
}

TEST(ParseSearchSpec, WorkedExamples)
{
    struct Case {
        const char* argument;
        const char* mask;
        const char* names;
        const char* exts;
        int lzh;
    } cases[] = {
        {"README", "*.*", "Vux,README", "Vux.", 0},
        {"A*,READ*.TXT.DOC", "*.*", "Vux,A*,READ*", "Vux.TXT.DOC", 0},
        {"*.*", "*.*", "Vux,*", "Vux.*", 0},
        {"A*.TXT.", "*.*", "Vux,A*", "Vux.TXT.", 0},
        {".TXT", "*.*", "Vux,TXT", "Vux.", 0},
        {"/A*.TXT", "*.LZH", "Vux,A*", "Vux.TXT", 1},
        {"A*/READ*.DOC", "A*.LZH", "Vux,READ*", "Vux.DOC", 1},
        {"ABCDEFGHIJ/X.*", "ABCDEFGH.LZH", "Vux,X", "Vux.*", 1},
        {"ARC.LZH/X.*", "*.LZH", "Vux,X", "Vux.*", 1},
        {"ARC/", "ARC.LZH", "Vux,", "Vux.", 1},
        // Edge cases.
        {"/", "*.LZH", "Vux,", "Vux.", 1},
        {"a*/read*.doc", "A*.LZH", "Vux,READ*", "Vux.DOC", 1},
        {"A.TXT.?ST.DOC.ME.", "*.*", "Vux,A", "Vux.TXT.?ST.DOC.ME.", 0},
        {"/A*.TXT/MORE", "*.LZH", "Vux,A*", "Vux.TXT", 1},
        {"ARC/..TXT", "ARC.LZH", "Vux,TXT", "Vux.", 1},
        {"", "*.*", "Vux,", "Vux.", 0},
    };
    for (const Case& c : cases) {
        resetState();
        parseSearchSpec(c.argument);
        EXPECT_STREQ(searchArgument.archiveMask, c.mask) << c.argument;
        EXPECT_STREQ(searchArgument.nameList, c.names) << c.argument;
        EXPECT_STREQ(searchArgument.extList, c.exts) << c.argument;
        EXPECT_EQ(searchOptions.optLzh, c.lzh) << c.argument;
    }
}

TEST(ParseSearchSpec, NeverClearsTheLzhOptionAndCutsLongInput)
{
    resetState();
    searchOptions.optLzh = 1;
    parseSearchSpec("README");
    EXPECT_EQ(searchOptions.optLzh, 1);

    std::string longSpec(300, 'A');
    parseSearchSpec(longSpec.c_str());
    EXPECT_EQ(std::string(searchArgument.nameList), "Vux," + std::string(129, 'A'));
}

TEST(MatchesSpec, NamesAgainstSearchArguments)
{
    struct Case {
        const char* argument;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "README", true},
        {"*", "README.TXT", false},   // no extension part: names without one only
        {"*.*", "README.TXT", true},
        {"*.*", "README", true},
        {"README", "README.", true},
        {"README.", "README", true},
        {"README.*", "README.TXT", true},
        {"A*.?", "A1", false},        // '?' never matches an empty extension
        {"A*.?", "A1.C", true},
        {"AB?.*", "ABC", true},
        {"AB?.*", "AB", false},
        {"AB?.*", "ABCD", false},
        {"A*B.*", "AXYZ", true},
        {"read*.txt", "README.TXT", true},  // lower-case search argument
        {"READ*.TXT", "readme.txt", true},  // lower-case member name
        {"LONGFILENAME.TEXT", "LONGFILE.TEX", true},
        {"LONGFILE.TEX", "LONGFILENAME.TEXT", true},
        {"*.*", "", false},
        {"*.*", "...", true},           // only dots: an empty name part
        {"PROFILE", ".PROFILE", true},  // a leading dot is skipped
        {"A*,,B*.*", "BETA", true},     // empty pieces are skipped
        {"/", "ANY", false},
        {"A.TXT.?ST.DOC.ME.", "A.LST", true},
        {"A.TXT.?ST.DOC.ME.", "A", true},
        {"A.TXT.?ST.DOC.ME.", "A.ME", true},
        {"A.TXT.?ST.DOC.ME.", "A.MEX", false},
        // Several dots: the extension is the last piece, the name part the first.
        {"A.TXT", "A.TXT.GZ", false},
        {"*.GZ", "foo.tar.gz", true},
        {"FOO.*", "foo.tar.gz", true},
        {"*.TAR", "foo.tar.gz", false},
        {"*.TXT", "README.first.txt", true},
        {"README.*", "README.first.txt", true},
        {"*.FIR", "README.first.txt", false},
        {"README.first.txt", "README.first.txt", true},
        {"*.TXT", "A..TXT", true},
        {"*.TXT", "A.TXT.", true},      // a trailing dot makes no empty last piece
        {"*.GZ", "\x88z.tar.gz", true},   // the byte-wise path agrees
        {"*.\x88z", "a.b.\x88z", true},
        {"A*,READ*.TXT.DOC", "READ.DOC", true},
        {"A*,READ*.TXT.DOC", "B.TXT", false},
        // Double-byte names: 0x7A after a lead byte stays, alone it is folded.
        {"\x88z.*", "\x88z", true},
        {"\x88Z.*", "\x88z", false},
        {"AZ.*", "Az", true},
    };
    for (const Case& c : cases) {
        resetState();
        parseSearchSpec(c.argument);
        EXPECT_EQ(matchesSpec(c.name) != 0, c.match) << c.argument << " / " << c.name;
    }
}

}  // namespace
