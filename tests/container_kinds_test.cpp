// The other kinds of container a DOS or PC-98 collection holds, searched like
// LZH archives: LArc and PMarc archives (LZH headers, liblhasa's decoders),
// self-extracting archives (LZH-family and ZIP) told from plain programs by a
// short read, nested in LZH archives and holding them.
#include <filesystem>
#include <random>

#include "core/self_extract.h"
#include "image_fixtures.h"
#include "lzh_builder.h"
#include "search_testing.h"

namespace fs = std::filesystem;

namespace {

std::string archiveOf(const std::vector<std::pair<std::string, std::string>>& members, const std::string& method)
{
    std::string out;
    for (const auto& m : members) out += level0Member(m.first, m.second, method);
    return out + std::string(1, '\0');
}

class ContainerKindsTest : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        data = cDir + "/DATA";
        fs::create_directories(data);
    }
    Piped zek(const std::string& args, const std::string& env = "") { return runPiped(cDir, args, env, root + "/stderr"); }
    std::vector<std::string> paths(const std::vector<std::string>& rel)
    {
        std::vector<std::string> out;
        for (const std::string& r : rel) out.push_back(data + "/" + r);
        return sorted(out);
    }
    std::string data;
};

// PMarc (-pm0-) and LArc (-lz4-) archives under their own extensions, and an
// Amiga-style .LHA, are searched inside and nested both ways with LZH.
TEST_F(ContainerKindsTest, LArcAndPMarcArchivesAreSearchedAndNestedBothWays)
{
    std::string inner = archiveOf({{"README.TXT", "in the lzh in the lzs\r\n"}}, "-lh0-");
    writeBytes(data + "/OLD.PMA", archiveOf({{"README.TXT", "pmarc\r\n"}}, "-pm0-"));
    writeBytes(data + "/OLD.LZS", archiveOf({{"README.TXT", "larc\r\n"}, {"INNER.LZH", inner}}, "-lz4-"));
    writeBytes(data + "/AMIGA.LHA", archiveOf({{"README.TXT", "lha\r\n"}}, "-lh0-"));
    writeBytes(data + "/PACK.LZH",
               archiveOf({{"NEST.PMA", archiveOf({{"README.TXT", "pmarc in lzh\r\n"}}, "-pm0-")}}, "-lh0-"));
    Piped r = zek("/SN 'C:\\DATA' 'READ*.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sorted(lines(r.out)), paths({"AMIGA.LHA>README.TXT", "OLD.LZS>INNER.LZH>README.TXT",
                                           "OLD.LZS>README.TXT", "OLD.PMA>README.TXT",
                                           "PACK.LZH>NEST.PMA>README.TXT"}))
        << r.out;
    // The setting names them like any other kind.
    r = zek("/SN 'C:\\DATA' 'READ*.TXT'", "ZEK_ARCHIVES=PMA");
    EXPECT_EQ(sorted(lines(r.out)), paths({"OLD.PMA>README.TXT"})) << r.out;
}


// ---- Self-extracting archives

std::string stubWith(const std::string& text, size_t size)
{
    std::string stub = "MZ" + std::string(size - 2, '\x90');
    stub.replace(200, text.size(), text);
    return stub;
}

// Programs that carry an archive are searched inside when the setting names
// them, nested too; a program is opened only when the short read of its ends
// says it carries one (the
// archive of HIDDEN.EXE lies past it, behind no self-extractor's text, and
// stays unread though the archiver itself would find it).
TEST_F(ContainerKindsTest, SelfExtractingArchivesAreSearchedAndPlainProgramsPassedOver)
{
    std::string lzh = archiveOf({{"README.TXT", "lzh sfx\r\n"}}, "-lh0-");
    std::string lhaSfx = stubWith("LHA's SFX 2.13S (c) Yoshi, 1991", 1500) + lzh;
    writeBytes(data + "/LHASFX.EXE", lhaSfx);
    writeBytes(data + "/WINSFX.EXE", stubWith("LHA's SFX ", 20000) + lzh);
    writeBytes(data + "/PMSFX.COM", "\xEB\x1C" + std::string(700, '\x90') +
                                        archiveOf({{"README.TXT", "pmarc sfx\r\n"}}, "-pm0-"));
    writeBytes(data + "/HIDDEN.EXE", stubWith("plain program", 20000) + lzh);
    writeBytes(data + "/PLAIN.EXE", stubWith("plain program", 30000));
    writeBytes(data + "/PACK.LZH", archiveOf({{"INNER.EXE", lhaSfx}, {"PLAIN.COM", stubWith("no", 3000)}}, "-lh0-"));
    // Info-ZIP's self-extractor with its offsets adjusted, and a DOS stub
    // before an unadjusted ZIP.
    writeBytes(root + "/README.TXT", "zip sfx\r\n");
    ASSERT_EQ(runShell("cd " + shellQuote(root) + " && zip -q Z.ZIP README.TXT && cat /usr/bin/unzipsfx Z.ZIP > " +
                       shellQuote(data + "/ZIPSFX.EXE") + " && zip -qA " + shellQuote(data + "/ZIPSFX.EXE")),
              0) << "zip and unzip (unzipsfx) are needed: scripts/prepare.sh test installs them";
    writeBytes(data + "/DOSZIP.EXE", stubWith("PKSFX", 5000) + readHostFile(root + "/Z.ZIP"));
    // Programs are tried when the setting names them: by default no
    // program is opened.
    Piped r = zek("/SN 'C:\\DATA' 'READ*.TXT'");
    EXPECT_EQ(sorted(lines(r.out)), std::vector<std::string>{}) << r.out;
    r = zek("/SN 'C:\\DATA' 'READ*.TXT'", "ZEK_ARCHIVES='+EXE,COM'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sorted(lines(r.out)),
              paths({"DOSZIP.EXE>README.TXT", "LHASFX.EXE>README.TXT", "PACK.LZH>INNER.EXE>README.TXT",
                     "PMSFX.COM>README.TXT", "WINSFX.EXE>README.TXT", "ZIPSFX.EXE>README.TXT"}))
        << r.out;
    EXPECT_EQ(r.err, "");
    // The archiver reads every one of them, and says a plain program holds none.
    for (const char* name : {"LHASFX.EXE", "WINSFX.EXE", "PMSFX.COM", "ZIPSFX.EXE", "DOSZIP.EXE", "HIDDEN.EXE"}) {
        SCOPED_TRACE(name);
        std::string out;
        EXPECT_EQ(runShell(shellQuote(ZEK_LHA_BINARY) + " l " + shellQuote(data + "/" + name) + " 2>/dev/null", &out), 0);
        EXPECT_EQ(listedNames(out), std::vector<std::string>{"README.TXT"});
    }
    EXPECT_NE(runShell(shellQuote(ZEK_LHA_BINARY) + " l " + shellQuote(data + "/PLAIN.EXE") + " >/dev/null 2>&1"), 0);
    // The setting names programs by their extensions.
    r = zek("/SN 'C:\\DATA' 'READ*.TXT'", "ZEK_ARCHIVES='LZH EXE'");
    EXPECT_EQ(sorted(lines(r.out)), paths({"DOSZIP.EXE>README.TXT", "LHASFX.EXE>README.TXT",
                                           "PACK.LZH>INNER.EXE>README.TXT", "WINSFX.EXE>README.TXT",
                                           "ZIPSFX.EXE>README.TXT"}))
        << r.out;

}

// The short read tells every self-extractor of liblhasa's corpus (DOS, Windows,
// Amiga, X68000, Atari, CP/M) from a plain program.
TEST(SelfExtractProbe, TellsEverySampleFromAPlainProgram)
{
    auto probe = [](const std::string& file) {
        std::string head = file.substr(0, SFX_PROBE_BYTES);
        std::string tail = file.size() >= SFX_TAIL_BYTES ? file.substr(file.size() - SFX_TAIL_BYTES) : "";
        return carriesArchive(reinterpret_cast<const unsigned char*>(head.data()), head.size(),
                              tail.empty() ? nullptr : reinterpret_cast<const unsigned char*>(tail.data()));
    };
    std::mt19937 rng(30);
    std::string code(60000, '\0');
    for (char& c : code) c = static_cast<char>(rng());
    std::string plain = "MZ" + code;
    EXPECT_FALSE(probe(plain));
    EXPECT_FALSE(probe(""));
    EXPECT_TRUE(probe(plain.substr(0, 3000) + archiveOf({{"A.TXT", "a"}}, "-lh0-")));
    EXPECT_FALSE(probe(plain.substr(0, 5000) + archiveOf({{"A.TXT", "a"}}, "-lh0-") + plain.substr(0, 100)));
    EXPECT_TRUE(probe(plain + "PK\5\6" + std::string(18, '\0')));
    EXPECT_FALSE(probe(plain + "PK\5\6" + std::string(16, '\0') + "\1\0"));   // a comment: not at the end
    const std::string corpus = ZEK_LHASA_ARCHIVES;
    if (!fs::exists(corpus)) GTEST_SKIP() << "liblhasa's source package was not fetched";
    int samples = 0;
    for (const auto& d : fs::directory_iterator(corpus))
        for (const auto& f : fs::directory_iterator(d.path()))
            if (f.path().filename().string().rfind("sfx", 0) == 0) {
                SCOPED_TRACE(f.path().string());
                EXPECT_TRUE(probe(readHostFile(f.path().string())));
                ++samples;
            }
    EXPECT_GE(samples, 10);
}

}  // namespace
