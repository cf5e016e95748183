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
    // The setting names them like any other kind, by an extension or by
    // the kind's name (which stands for all of the family's extensions).
    r = zek("/SN 'C:\\DATA' 'READ*.TXT'", "ZEK_ARCHIVES=PMA");
    EXPECT_EQ(sorted(lines(r.out)), paths({"OLD.PMA>README.TXT"})) << r.out;
    r = zek("/SN 'C:\\DATA' 'READ*.TXT'", "ZEK_ARCHIVES=pmarc");
    EXPECT_EQ(sorted(lines(r.out)), paths({"AMIGA.LHA>README.TXT", "OLD.LZS>INNER.LZH>README.TXT",
                                           "OLD.LZS>README.TXT", "OLD.PMA>README.TXT",
                                           "PACK.LZH>NEST.PMA>README.TXT"}))
        << r.out;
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
    // The setting names programs by their extensions, or as "SFX".
    r = zek("/SN 'C:\\DATA' 'READ*.TXT'", "ZEK_ARCHIVES='LZH SFX'");
    EXPECT_EQ(sorted(lines(r.out)).size(), 6u) << r.out;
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

// ---- What libarchive reads besides ZIP and ISO

// 7-Zip, CAB, tar and cpio archives (tar plain and compressed four ways) made
// by their own tools, and single compressed files named after their member:
// searched inside and nested both ways (an LZH archive in each, a floppy image
// in a gzip file, a 7-Zip archive and a compressed LZH archive in an LZH
// archive), Japanese names made Shift-JIS, members extracted whole. A new
// kind's extension counts only as a whole part of the name (READ5.TXT.BZ2X
// is not tried).
TEST_F(ContainerKindsTest, WhatLibarchiveReadsIsSearchedAndNestedBothWays)
{
    const std::string src = root + "/src";
    fs::create_directories(src + "/SUB");
    writeBytes(src + "/README.TXT", "readme\r\n");
    writeBytes(src + "/SUB/DEEP.TXT", "deep\r\n");
    writeBytes(src + "/日本語.TXT", "nihongo\r\n");
    writeBytes(src + "/INNER.LZH", archiveOf({{"README.TXT", "in the inner lzh\r\n"}}, "-lh0-"));
    MemberMap floppy;
    ASSERT_TRUE(makeFloppy(root, root + "/floppy.img", &floppy));
    writeBytes(root + "/GAME.FDI", fdiForm(readHostFile(root + "/floppy.img")));
    fs::remove(root + "/floppy.img");
    const std::string d = shellQuote(data);
    const std::string make =
        "cd " + shellQuote(src) + " && export LC_ALL=C.UTF-8 && 7z a -bd -bso0 " + d + "/ARC.7Z . && tar cf " + d +
        "/ARC.TAR * && tar czf " + d + "/ARC.TGZ * && tar cjf " + d + "/ARC.TAR.BZ2 * && tar cJf " + d +
        "/ARC.TAR.XZ * && tar --zstd -cf " + d + "/ARC.TAR.ZST * && find . -type f | cpio -o -H newc --quiet > " + d +
        "/ARC.CPIO && gcab -c " + d + "/ARC.CAB README.TXT SUB/DEEP.TXT 日本語.TXT INNER.LZH && gzip -c ../GAME.FDI > " +
        d + "/GAME.FDI.GZ && bzip2 -c README.TXT > " + d + "/READ1.TXT.BZ2 && xz -c README.TXT > " + d +
        "/READ2.TXT.XZ && compress -c README.TXT > " + d + "/READ3.TXT.Z && zstd -q -c README.TXT > " + d +
        "/READ4.TXT.ZST && head -c 10240 /dev/zero | gzip > " + d + "/READ6.TXT.GZ && gzip -c INNER.LZH > ../INNER.LZH.GZ && cp " + d + "/READ1.TXT.BZ2 " + d + "/READ5.TXT.BZ2X";
    ASSERT_EQ(runShell(make), 0)
        << "p7zip-full, tar, cpio, gcab, gzip, bzip2, xz-utils, ncompress, zstd: scripts/prepare.sh test installs them";
    writeBytes(data + "/PACK.LZH", archiveOf({{"ARC.7Z", readHostFile(data + "/ARC.7Z")},
                                              {"INNER.LZH.GZ", readHostFile(root + "/INNER.LZH.GZ")}},
                                             "-lh0-"));
    const std::vector<std::string> archives = {"ARC.7Z",      "ARC.TAR",     "ARC.TGZ",  "ARC.TAR.BZ2",
                                               "ARC.TAR.XZ",  "ARC.TAR.ZST", "ARC.CPIO", "ARC.CAB"};
    auto members = [](const std::vector<std::string>& all) {
        std::vector<std::string> out;
        for (const std::string& l : all)
            if (l.find('>') != std::string::npos) out.push_back(l);
        return sorted(out);
    };
    std::vector<std::string> readme = {"GAME.FDI.GZ>GAME.FDI>README.TXT", "PACK.LZH>ARC.7Z>INNER.LZH>README.TXT",
                                       "PACK.LZH>ARC.7Z>README.TXT", "PACK.LZH>INNER.LZH.GZ>INNER.LZH>README.TXT",
                                       "READ1.TXT.BZ2>READ1.TXT", "READ2.TXT.XZ>READ2.TXT", "READ3.TXT.Z>READ3.TXT",
                                       "READ4.TXT.ZST>READ4.TXT",
                                       "READ6.TXT.GZ>READ6.TXT"};   // zeros, which also read as an empty tar
    std::vector<std::string> nihongo = {"GAME.FDI.GZ>GAME.FDI>日本語.TXT", "PACK.LZH>ARC.7Z>日本語.TXT"};
    for (const std::string& a : archives) {
        readme.push_back(a + ">README.TXT");
        readme.push_back(a + ">INNER.LZH>README.TXT");
        nihongo.push_back(a + ">日本語.TXT");
    }
    Piped r = zek("/SN 'C:\\DATA' 'READ*.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(members(lines(r.out)), paths(readme)) << r.out;
    r = zek("/SN 'C:\\DATA' '日本語.TXT'");
    EXPECT_EQ(members(lines(r.out)), paths(nihongo)) << r.out;
    // The archiver gives every member whole, the folder's too.
    for (const std::string& a : archives) {
        SCOPED_TRACE(a);
        const std::string out = root + "/out";
        fs::remove_all(out);
        fs::create_directories(out);
        EXPECT_EQ(runShell("cd " + shellQuote(out) + " && " + shellQuote(ZEK_LHA_BINARY) + " e " +
                           shellQuote(data + "/" + a) + " README.TXT 'SUB\\DEEP.TXT' INNER.LZH"),
                  0);
        EXPECT_EQ(readHostFile(out + "/README.TXT") + readHostFile(out + "/DEEP.TXT") + readHostFile(out + "/INNER.LZH"),
                  "readme\r\ndeep\r\n" + readHostFile(src + "/INNER.LZH"));
    }
}

}  // namespace
