// Disk images, CD images and ZIP archives searched like LZH archives: found
// with /L and /N in any nesting, chosen by ZEK_ARCHIVES, written to and read
// from the catalogue, and a template run on a member of an LZH archive on a
// floppy image.
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "command_fixture.h"
#include "image_fixtures.h"
#include "search_testing.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

uint16_t crc16(const std::string& data)
{
    uint16_t crc = 0;
    for (unsigned char c : data) {
        crc ^= c;
        for (int i = 0; i < 8; ++i) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
    }
    return crc;
}

std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A level 0 LZH archive of stored members.
std::string storedLzh(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::string out;
    for (const auto& m : members) {
        uint32_t dosTime = ((1995u - 1980u) << 25) | (1u << 21) | (1u << 16);
        std::string h = "-lh0-" + le(static_cast<uint32_t>(m.second.size()), 4) +
                        le(static_cast<uint32_t>(m.second.size()), 4) + le(dosTime, 4);
        h += '\x20';
        h += '\x00';
        h += static_cast<char>(m.first.size());
        h += m.first + le(crc16(m.second), 2);
        unsigned sum = 0;
        for (unsigned char c : h) sum += c;
        out += std::string(1, static_cast<char>(h.size())) + static_cast<char>(sum & 0xFF) + h + m.second;
    }
    return out + std::string(1, '\0');
}

// The images of a collection: a floppy with an LZH archive on it, a CD, a
// ZIP, a hard disk, an LZH archive holding a floppy image, and a file named
// like an image that is none.
bool buildCollection(const std::string& root, const std::string& dataDir)
{
    fs::create_directories(dataDir);
    MemberMap floppy, iso, zip;
    std::string tools = readHostFile(std::string(ZEK_FIXTURES) + "/TOOLS.LZH");
    if (!makeFloppy(root, root + "/withlzh.img", &floppy, {{"TOOLS.LZH", tools}}) ||
        !makeFloppy(root, root + "/plain.img", &floppy) || !makeIso(root, dataDir + "/CD.ISO", "-J", &iso) ||
        !makeZip(root, dataDir + "/ARC.ZIP", &zip))
        return false;
    writeBytes(dataDir + "/GAME.FDI", fdiForm(readHostFile(root + "/withlzh.img")));
    writeBytes(dataDir + "/BAD.FDI", std::string(3000, 'x'));
    writeBytes(dataDir + "/PACK.LZH", storedLzh({{"INNER.FDI", fdiForm(readHostFile(root + "/plain.img"))},
                                                 {"README.TXT", "in the pack\r\n"}}));
    writeBytes(dataDir + "/GAMEX.LZH", storedLzh({{"README.TXT", "in gamex\r\n"}}));
    fs::remove(root + "/withlzh.img");
    fs::remove(root + "/plain.img");
    return true;
}

class ContainerSearchTest : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        if (!buildCollection(root, cDir + "/DATA")) FAIL() << "dosfstools, mtools, xorriso or zip missing (scripts/prepare.sh test installs them)";
    }

    Piped zek(const std::string& args, const std::string& env = "") { return runPiped(cDir, args, env, root + "/stderr"); }

    std::vector<std::string> paths(const std::vector<std::string>& rel)
    {
        std::vector<std::string> out;
        for (const std::string& r : rel) out.push_back(cDir + "/DATA/" + r);
        return sorted(out);
    }
};

// Every kind is searched inside by default, nested in any order; the file
// that is no image is passed over and the search goes on past it.
TEST_F(ContainerSearchTest, EveryKindIsSearchedInsideAndNestedInAnyOrder)
{
    Piped r = zek("/SN 'C:\\DATA' 'READ*.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sorted(lines(r.out)),
              paths({"ARC.ZIP>README.TXT", "CD.ISO>README.TXT", "GAME.FDI>README.TXT", "GAME.FDI>TOOLS.LZH>READ.TXT",
                     "GAMEX.LZH>README.TXT", "PACK.LZH>INNER.FDI>README.TXT", "PACK.LZH>README.TXT"}))
        << r.out;
    // Shift-JIS names from every kind, shown in the host charset.
    r = zek("/SN 'C:\\DATA' '日本語.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sorted(lines(r.out)), paths({"ARC.ZIP>日本語.TXT", "CD.ISO>日本語.TXT", "GAME.FDI>日本語.TXT",
                                           "PACK.LZH>INNER.FDI>日本語.TXT"}))
        << r.out;
    // Without N, members that are containers are recorded, not opened.
    r = zek("/SL 'C:\\DATA' '*.LZH'");
    EXPECT_EQ(sorted(lines(r.out)), paths({"GAME.FDI>TOOLS.LZH", "GAMEX.LZH", "PACK.LZH"})) << r.out;
}

// A container named as the path is searched as the one file of its
// directory, however the path is written; any other file is no directory.
TEST_F(ContainerSearchTest, AContainerNamedAsThePathIsSearchedInside)
{
    writeFile("DATA/NOTE.TXT", "not a container\r\n");
    struct Case {
        std::string args;
        int code;
        std::vector<std::string> found;
        std::string err;
    } cases[] = {
        {"/SL 'C:\\DATA\\PACK.LZH' '*.*'", 0, paths({"PACK.LZH", "PACK.LZH>INNER.FDI", "PACK.LZH>README.TXT"}), ""},
        {"/SL DATA/PACK.LZH '*.*'", 0, paths({"PACK.LZH", "PACK.LZH>INNER.FDI", "PACK.LZH>README.TXT"}), ""},
        {"/SL 'C:\\data\\game.fdi' 'READ*.TXT'", 0, paths({"GAME.FDI>README.TXT"}), ""},
        {"/SN " + shellQuote(cDir + "/DATA/GAME.FDI") + " 'READ*.TXT'", 0,
         paths({"GAME.FDI>README.TXT", "GAME.FDI>TOOLS.LZH>READ.TXT"}), ""},
        // Without L the container is only the file found.
        {"/S DATA/GAME.FDI '*.*'", 0, paths({"GAME.FDI"}), ""},
        {"/SL DATA/NOTE.TXT '*.*'", 1, {}, "DATA/NOTE.TXT：ディレクトリではありません\n"},
        {"/SL 'C:\\DATA\\NOTE.TXT' '*.*'", 1, {}, "C:\\DATA\\NOTE.TXT：ディレクトリではありません\n"},
        {"/SL 'C:\\DATA\\NONE.LZH' '*.*'", 1, {}, "C:\\DATA\\NONE.LZH：存在しません\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Piped r = zek(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(sorted(lines(r.out)), c.found);
        EXPECT_EQ(r.err, c.err);
    }
}

// ZEK_ARCHIVES chooses the kinds: LZH alone is the LZH-only search.
TEST_F(ContainerSearchTest, TheSettingChoosesTheKinds)
{
    struct Case {
        std::string setting;
        std::vector<std::string> found;
    };
    const std::vector<Case> cases = {
        {"ZEK_ARCHIVES=LZH", {"GAMEX.LZH>README.TXT", "PACK.LZH>README.TXT"}},
        {"ZEK_ARCHIVES='fdi iso'", {"CD.ISO>README.TXT", "GAME.FDI>README.TXT"}},
        {"ZEK_ARCHIVES=.FDI,.LZH", {"GAME.FDI>README.TXT", "GAME.FDI>TOOLS.LZH>READ.TXT", "GAMEX.LZH>README.TXT",
                                    "PACK.LZH>INNER.FDI>README.TXT", "PACK.LZH>README.TXT"}},
        {"ZEK_ARCHIVES=", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        Piped r = zek("/SN 'C:\\DATA' 'READ*.TXT'", c.setting);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(sorted(lines(r.out)), paths(c.found)) << r.out;
    }
}

// An archive part in the search argument still names LZH archives.
TEST_F(ContainerSearchTest, AnArchivePartStillMeansLzh)
{
    Piped r = zek("/SN 'C:\\DATA' 'GAME*/READ*.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.out), paths({"GAMEX.LZH>README.TXT"})) << r.out;
}

// The catalogue holds image members like archive members, and /R reads them
// back the same.
TEST_F(ContainerSearchTest, CatalogueWriteAndReadKeepImageMembers)
{
    Piped written = zek("/SNW 'C:\\DATA' 'READ*.TXT'");
    EXPECT_EQ(written.code, 0) << written.err;
    EXPECT_NE(resultFileText().find("GAME.FDI     >TOOLS.LZH    >READ.TXT"), std::string::npos) << resultFileText();
    Piped read = zek("/RN 'C:\\TMP\\ZEK.DAT' 'READ*.TXT'");
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(read.out, written.out);
    // Only the catalogue and its index stay, and no work directory holds anything.
    for (auto& e : fs::directory_iterator(cDir + "/TMP")) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name == "ZEK.DAT" || name == "ZEK.IDX" || (e.is_directory() && fs::is_empty(e.path())))
            << name;
    }
}

// Two members of one base name in one container, at its top and in a
// folder: an LZH archive as lhasa's eas.lzh holds them and a floppy image.
bool buildTwins(const std::string& root, const std::string& dir)
{
    fs::create_directories(dir);
    MemberMap floppy;
    if (!makeFloppy(root, root + "/twins.img", &floppy, {{"SUB/README.TXT", "the one in SUB\r\n"}})) return false;
    writeBytes(dir + "/FD2.IMG", readHostFile(root + "/twins.img"));
    fs::remove(root + "/twins.img");
    writeBytes(dir + "/EAS.LZH", storedLzh({{"EAS\\hello.txt", "in the folder\n" + std::string(406, 'e')},
                                            {"hello.txt", "at the top 14\n"}}));
    return true;
}

// Each member keeps its folder in its name: two entries, in the pipe, in the
// catalogue and read back from it (by a scan and by the index); the name
// test looks only at the last part.
TEST_F(ContainerSearchTest, MembersOfOneNameInTwoFoldersStayTwoEntries)
{
    ASSERT_TRUE(buildTwins(root, cDir + "/TWINS"));
    const std::vector<std::string> both = {cDir + "/TWINS/EAS.LZH>EAS\\hello.txt", cDir + "/TWINS/EAS.LZH>hello.txt",
                                           cDir + "/TWINS/FD2.IMG>SUB\\README.TXT", cDir + "/TWINS/FD2.IMG>README.TXT"};
    Piped r = zek("/SN 'C:\\TWINS' '*.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> got = sorted(lines(r.out));
    for (const std::string& want : both) EXPECT_NE(std::find(got.begin(), got.end(), want), got.end()) << want << "\n" << r.out;
    r = zek("/SN 'C:\\TWINS' 'HELLO.TXT'");
    EXPECT_EQ(sorted(lines(r.out)), (std::vector<std::string>{both[0], both[1]})) << r.out;
    // A folder's name is no file's name.
    r = zek("/SN 'C:\\TWINS' 'SUB*.*'");
    EXPECT_EQ(r.out, "");
    r = zek("/SN 'C:\\TWINS' 'EAS*.*'");
    EXPECT_EQ(sorted(lines(r.out)), (std::vector<std::string>{cDir + "/TWINS/EAS.LZH"})) << r.out;
    // What a member holds is looked for in that member.
    r = zek("/SN 'C:\\TWINS' 'HELLO.TXT' --contains 'in the folder'");
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{both[0]})) << r.out << r.err;
    r = zek("/SN 'C:\\TWINS' 'README.TXT' --contains 'in SUB'");
    EXPECT_EQ(lines(r.out), (std::vector<std::string>{both[2]})) << r.out << r.err;

    Piped written = zek("/SNW 'C:\\TWINS' 'README.TXT'");
    EXPECT_EQ(sorted(lines(written.out)), (std::vector<std::string>{both[3], both[2]})) << written.out;
    EXPECT_NE(resultFileText().find("FD2.IMG      >SUB\\README.TXT\r\n"), std::string::npos) << resultFileText();
    EXPECT_NE(resultFileText().find("FD2.IMG      >README.TXT\r\n"), std::string::npos) << resultFileText();
    for (int pass = 0; pass < 2; ++pass) {   // the second finds the index the first left
        SCOPED_TRACE(pass);
        Piped read = zek("/RN 'C:\\TMP\\ZEK.DAT' 'README.TXT'");
        EXPECT_EQ(read.code, 0) << read.err;
        EXPECT_EQ(read.out, written.out);
        read = zek("/RN 'C:\\TMP\\ZEK.DAT' 'SUB*.*'");
        EXPECT_EQ(read.out, "");
    }
}

class ContainerCommandTest : public CommandTest {};

// A template on a member extracts it first, through every level: a file of a
// floppy image, a file of an LZH archive on a floppy image, a ZIP member.
TEST_F(ContainerCommandTest, TemplatesRunOnMembersOfImages)
{
    if (!buildCollection(root, cDir + "/DATA")) FAIL() << "dosfstools, mtools, xorriso or zip missing (scripts/prepare.sh test installs them)";
    struct Case {
        std::vector<std::string> chain;
        int level;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {{"GAME.FDI", "README.TXT"}, 2, "Read me first."},
        {{"GAME.FDI", "TOOLS.LZH", "READ.TXT"}, 3, readHostFile(std::string(ZEK_FIXTURES) + "/src/READ.TXT")},
        {{"PACK.LZH", "INNER.FDI", "DEEP.TXT"}, 3, "in a subdirectory"},
        {{"ARC.ZIP", "PACKED.TXT"}, 2, std::string(60, 'z')},
    };
    startCore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chain.back());
        std::string shown = c.shown;
        while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
        shown = shown.substr(0, shown.find('\n'));
        ASSERT_TRUE(runOn(entryOf(c.chain), "C:\\DATA", c.level, "A:cat ZEK-FILENAME | head -c 60; echo"));
        EXPECT_TRUE(screenHas(shown.substr(0, std::min<size_t>(shown.size(), 40)))) << screen();
        EXPECT_TRUE(fs::is_empty(cDir + "/TMP"));
    }
}

// A command on either of two members of one base name reaches the one
// chosen, by its name in the work directory and by ZEK_FILE.
TEST_F(ContainerCommandTest, ACommandReachesTheMemberChosenOfTwoOfOneName)
{
    ASSERT_TRUE(buildTwins(root, cDir + "/TWINS"));
    struct Case {
        std::vector<std::string> chain;
        std::string shown, other;
    };
    const Case cases[] = {
        {{"FD2.IMG", "README.TXT"}, "Read me first.", "the one in SUB"},
        {{"FD2.IMG", "SUB\\README.TXT"}, "the one in SUB", "Read me first."},
        {{"EAS.LZH", "hello.txt"}, "at the top 14", "in the folder"},
        {{"EAS.LZH", "EAS\\hello.txt"}, "in the folder", "at the top 14"},
    };
    startCore();
    for (const Case& c : cases) {
        for (const char* command : {"A:head -n 1 ZEK-FILENAME", "A:head -n 1 \"$ZEK_FILE\"; echo \"=$ZEK_FILE\""}) {
            SCOPED_TRACE(c.chain.back() + " / " + command);
            ASSERT_TRUE(runOn(entryOf(c.chain), "C:\\TWINS", 2, command));
            EXPECT_TRUE(screenHas(c.shown)) << screen();
            EXPECT_FALSE(screenHas(c.other)) << screen();
            EXPECT_FALSE(screenHas("SUB/") || screenHas("EAS/")) << screen();
            EXPECT_TRUE(fs::is_empty(cDir + "/TMP"));
        }
    }
    // The template and ZEK_FILE get the base name in the work directory: the
    // folder part never reaches the host.
    for (const std::string& line : shellLines()) {
        EXPECT_EQ(line.find("SUB\\"), std::string::npos) << line;
        EXPECT_EQ(line.find("EAS"), std::string::npos) << line;
    }
}

class ContainerTmuxTest : public OuterArchiveTmuxTest {};

// The real binary in a terminal: a member of an LZH archive on a floppy
// image found with /N, and a command typed on it shows its text.
TEST_F(ContainerTmuxTest, CatOnAMemberOfAnArchiveOnAFloppyImage)
{
    MemberMap floppy;
    std::string tools = readHostFile(std::string(ZEK_FIXTURES) + "/TOOLS.LZH");
    if (!makeFloppy(root, root + "/f.img", &floppy, {{"TOOLS.LZH", tools}}))
        FAIL() << "dosfstools or mtools missing (scripts/prepare.sh test installs them)";
    writeBytes(root + "/c/ARCHIVES/GAME.FDI", fdiForm(readHostFile(root + "/f.img")));
    TmuxSession s(shellQuote(ZEK_BINARY) + " /N C:\\\\ARCHIVES READ.TXT", env(), root + "/c");
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("続行"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("GAME.FDI     >TOOLS.LZH    >READ.TXT"));
    ASSERT_TRUE(s.waitFor("PATH:"));
    s.sendKey("Enter");
    s.sendText("cat ");
    ASSERT_TRUE(s.waitFor(" cat  READ.TXT"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("何かキーを押してください"));
    usleep(200000);
    std::string first = readHostFile(std::string(ZEK_FIXTURES) + "/src/READ.TXT");
    first = first.substr(0, first.find_first_of("\r\n"));
    EXPECT_NE(s.capture().find(first), std::string::npos) << s.capture();
    s.sendText(" ");
    ASSERT_TRUE(s.waitFor("PATH:"));
    EXPECT_TRUE(workAreaIdle(root + "/c/TMP"));
    s.kill();
}

} // namespace
