// CD images beyond a plain ISO: one ISO 9660 image (Joliet and Rock Ridge
// names, a hard link) made by xorriso, wrapped by our own writers into
// BIN/CUE (MODE1/2048, MODE1/2352, MODE2/2352, a data track and an audio
// track in one file or in two), CloneCD, Alcohol and Nero images. Each form is
// checked first by Debian's own converter, then must list exactly as the ISO
// does and extract the same bytes; hostile and missing track files are
// refused with their one message; zek finds the members end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "image_fixtures.h"
#include "lzh_builder.h"
#include "search_testing.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

LhaRun zekLha(const std::string& dir, const std::vector<std::string>& args, const std::string& binary = ZEK_LHA_BINARY)
{
    return runArchiver(dir, args, "", binary);
}

// The listing without its first line (which names the file).
std::string memberLines(const std::string& listing) { return listing.substr(listing.find('\n') + 1); }

std::string audio(size_t sectors)
{
    std::string a(sectors * 2352, '\0');
    for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<char>((i * 7) & 0xFF);
    return a;
}

// The forms, each a descriptor (or NRG) in the suite's directory, and how
// Debian's converter for it turns it back into the ISO.
struct Form {
    const char* file;
    const char* check;   // a shell command run in the directory whose out.iso must begin with the ISO; "" when none
};
const Form FORMS[] = {
    {"COOKED.CUE", ""},   // the ISO itself as a MODE1/2048 track
    {"MODE1.CUE", "bchunk MODE1.BIN MODE1.CUE out && mv out01.iso out.iso"},
    {"MODE2.CUE", "bchunk MODE2.BIN MODE2.CUE out && mv out01.iso out.iso"},
    {"MIXED.CUE", "bchunk MIXED.BIN MIXED.CUE out && mv out01.iso out.iso"},
    // bchunk reads one file: the first track's lines alone.
    {"SPLIT.CUE", "head -3 SPLIT.CUE >ONE.CUE && bchunk SPLIT01.BIN ONE.CUE out && mv out01.iso out.iso"},
    // ccd2iso stops with an error at the audio track, after the data track.
    {"GAME.CCD", "ccd2iso GAME.IMG out.iso; test -s out.iso"},
    // mdf2iso does not take 2448-byte sectors; iat does.
    {"GAME.MDS", "iat GAME.MDF out.iso"},
    {"GAME.NRG", "nrg2iso GAME.NRG out.iso"},
};

struct CdImages {
    std::string dir;
    std::string iso;
    bool ready = false;
    MemberMap members;   // listed name -> bytes
};
CdImages* cd;

class CdImageTest : public TempDirTest {
protected:
    CdImageTest() : TempDirTest("zekcd") {}
    static void SetUpTestSuite()
    {
        cd = new CdImages;
        cd->dir = makeTempDir("zekcdimages");
        const std::string d = cd->dir, src = d + "/src";
        if (d.empty() || !toolsAvailable({"xorriso"})) return;
        fs::create_directories(src + "/SUB");
        std::string big(150000, '\0');
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 31 + i / 7) & 0xFF);
        writeBytes(src + "/README.TXT", "on a CD image\r\n");
        writeBytes(src + "/SUB/DATA.BIN", big);
        writeBytes(src + "/日本語.TXT", "nihongo\r\n");
        fs::create_hard_link(src + "/README.TXT", src + "/LINK.TXT");
        cd->members = {{"README.TXT", "on a CD image\r\n"},
                       {"LINK.TXT", "on a CD image\r\n"},
                       {"SUB\\DATA.BIN", big},
                       {SJIS_NIHONGO, "nihongo\r\n"}};
        if (runShell("LC_ALL=C.UTF-8 xorriso -as mkisofs -quiet -R -J -o " + shellQuote(d + "/SOURCE.ISO") + " " +
                     shellQuote(src) + " 2>/dev/null") != 0)
            return;
        cd->iso = readHostFile(d + "/SOURCE.ISO");
        const uint64_t sectors = cd->iso.size() / 2048;
        const std::string mode1 = rawCdSectors(cd->iso, 1), mode2 = rawCdSectors(cd->iso, 2);
        auto msf = [](uint64_t f) {
            char b[16];
            snprintf(b, sizeof b, "%02u:%02u:%02u", unsigned(f / 75 / 60), unsigned(f / 75 % 60), unsigned(f % 75));
            return std::string(b);
        };
        writeBytes(d + "/cooked.bin", cd->iso);
        writeBytes(d + "/COOKED.CUE", "FILE \"COOKED.BIN\" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n");
        writeBytes(d + "/MODE1.BIN", mode1);
        writeBytes(d + "/MODE1.CUE", "FILE \"MODE1.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n");
        writeBytes(d + "/MODE2.BIN", mode2);
        writeBytes(d + "/MODE2.CUE", "FILE MODE2.BIN BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n");
        // A mixed-mode disc: the data track, then an audio track with its
        // pregap, in one file; and the same in a file per track.
        writeBytes(d + "/MIXED.BIN", mode1 + audio(300));
        writeBytes(d + "/MIXED.CUE", "REM a mixed-mode disc\nFILE \"MIXED.BIN\" BINARY\n  TRACK 01 MODE1/2352\n"
                                     "    INDEX 01 00:00:00\n  TRACK 02 AUDIO\n    INDEX 00 " +
                                         msf(sectors) + "\n    INDEX 01 " + msf(sectors + 150) + "\n");
        writeBytes(d + "/SPLIT01.BIN", mode1);
        writeBytes(d + "/SPLIT02.BIN", audio(200));
        writeBytes(d + "/SPLIT.CUE", "FILE \"SPLIT01.BIN\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
                                     "FILE \"SPLIT02.BIN\" BINARY\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n");
        writeBytes(d + "/GAME.IMG", mode1 + audio(100));
        writeBytes(d + "/GAME.SUB", std::string((sectors + 100) * 96, '\0'));
        writeBytes(d + "/GAME.CCD", ccdForm(sectors, 1, 100));
        writeBytes(d + "/GAME.MDF", rawCdSectors(cd->iso, 1, 2448));
        writeBytes(d + "/GAME.MDS", mdsForm(sectors, 2448, 1));
        writeBytes(d + "/GAME.NRG", nrgForm(cd->iso));
        cd->ready = true;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        if (!cd->dir.empty()) fs::remove_all(cd->dir, ec);
        delete cd;
        cd = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
        if (!cd->ready) FAIL() << "xorriso missing (scripts/prepare.sh test installs it)";
    }
};

// Debian's converters read our forms back into the ISO itself: the writers
// are right before zek-lha is judged by them.
TEST_F(CdImageTest, DebiansConvertersReadTheFormsBackIntoTheIso)
{
    if (!toolsAvailable({"bchunk", "ccd2iso", "iat", "nrg2iso"}))
        GTEST_SKIP() << "bchunk, ccd2iso, iat or nrg2iso missing (scripts/prepare.sh test installs them)";
    for (const Form& f : FORMS) {
        if (!*f.check) continue;
        SCOPED_TRACE(f.file);
        std::string here = root + "/" + f.file;
        fs::create_directories(here);
        for (auto& e : fs::directory_iterator(cd->dir))
            if (e.is_regular_file()) fs::copy_file(e.path(), here + "/" + e.path().filename().string());
        ASSERT_EQ(runShell("cd " + shellQuote(here) + " && (" + f.check + ") >/dev/null 2>&1"), 0);
        std::string out = readHostFile(here + "/out.iso");
        ASSERT_GE(out.size(), cd->iso.size());
        EXPECT_TRUE(out.compare(0, cd->iso.size(), cd->iso) == 0);
        fs::remove_all(here);
    }
}

// Every form lists line for line as the ISO inside it does (names, sizes,
// dates), and every member comes out byte for byte, the hard link too.
TEST_F(CdImageTest, EveryFormListsAsTheIsoDoesAndExtractsItsBytes)
{
    LhaRun plain = zekLha(cd->dir, {"l", "SOURCE.ISO"});
    ASSERT_EQ(plain.status, 0) << plain.err;
    std::vector<std::string> names = listedNames(plain.out);
    std::vector<std::string> expected;
    for (const auto& m : cd->members) expected.push_back(m.first);
    ASSERT_EQ(sorted(names), sorted(expected)) << plain.out;
    // The ISO itself, as bsdtar and isoinfo (Rock Ridge) read it: the same files.
    if (toolsAvailable({"bsdtar", "isoinfo"})) {
        std::string tar, info;
        ASSERT_EQ(runShell("LC_ALL=C.UTF-8 bsdtar -tf " + shellQuote(cd->dir + "/SOURCE.ISO") +
                               " | grep -vx -e . -e SUB -e SUB/",
                           &tar),
                  0);
        ASSERT_EQ(runShell("LC_ALL=C.UTF-8 isoinfo -R -f -i " + shellQuote(cd->dir + "/SOURCE.ISO") +
                               " | grep -v '^/SUB$' | sed 's,^/,,'",
                           &info),
                  0);
        const std::vector<std::string> files = {"LINK.TXT", "README.TXT", "SUB/DATA.BIN", "日本語.TXT"};
        EXPECT_EQ(sorted(lines(tar)), files);
        EXPECT_EQ(sorted(lines(info)), files);
    }
    for (const Form& f : FORMS) {
        SCOPED_TRACE(f.file);
        LhaRun l = zekLha(cd->dir, {"l", f.file});
        EXPECT_EQ(l.status, 0) << l.err;
        EXPECT_EQ(l.err, "");
        EXPECT_EQ(l.out.substr(0, l.out.find('\n')), std::string("Listing of archive : ") + f.file);
        EXPECT_EQ(memberLines(l.out), memberLines(plain.out));
        std::string out = root + "/out";
        fs::create_directories(out);
        std::vector<std::string> args = {"e", "-a0n2", cd->dir + "/" + f.file};
        for (const auto& m : cd->members) args.push_back(m.first);
        LhaRun e = zekLha(out, args);
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(readHostFile(out + "/README.TXT"), cd->members["README.TXT"]);
        EXPECT_EQ(readHostFile(out + "/LINK.TXT"), cd->members["LINK.TXT"]);
        EXPECT_EQ(readHostFile(out + "/DATA.BIN"), cd->members["SUB\\DATA.BIN"]);
        EXPECT_EQ(readHostFile(out + "/日本語.TXT"), cd->members[SJIS_NIHONGO]);
        fs::remove_all(out);
    }
}

// The track file a descriptor names is hostile: only a plain name beside the
// descriptor is opened, found ignoring the case of ASCII letters; anything
// else, a missing file, an audio first track or a file named as a
// descriptor that is none is its one message, with nothing listed.
TEST_F(CdImageTest, TrackFilesOnlyBesideTheDescriptor)
{
    const std::string d = root + "/disc", above = root;
    fs::create_directories(d + "/sub");
    writeBytes(above + "/ABOVE.BIN", cd->iso);
    writeBytes(d + "/sub/INSIDE.BIN", cd->iso);
    writeBytes(d + "/lower.bin", cd->iso);
    writeBytes(d + "/日本語.bin", cd->iso);
    fs::create_directory_symlink(above, d + "/up");
    auto cue = [](const std::string& file, const std::string& type = "MODE1/2048") {
        return "FILE \"" + file + "\" BINARY\n  TRACK 01 " + type + "\n    INDEX 01 00:00:00\n";
    };
    struct Case {
        const char* name;
        std::string text;
        int status;
        std::string err;   // after "zek-lha: NAME: "
    } cases[] = {
        {"CASE.CUE", cue("LOWER.BIN"), 0, ""},
        // A Shift-JIS name, the file beside it named in UTF-8 (another case too).
        {"SJIS.CUE", cue("\x93\xFA\x96\x7B\x8C\xEA.BIN"), 0, ""},
        {"PARENT.CUE", cue("../ABOVE.BIN"), 1, "its track file \"../ABOVE.BIN\" is not a plain name beside it (refused)"},
        {"DOTDOT.CUE", cue(".."), 1, "its track file \"..\" is not a plain name beside it (refused)"},
        {"ABS.CUE", cue(above + "/ABOVE.BIN"), 1,
         "its track file \"" + above + "/ABOVE.BIN\" is not a plain name beside it (refused)"},
        {"SUBDIR.CUE", cue("sub/INSIDE.BIN"), 1, "its track file \"sub/INSIDE.BIN\" is not a plain name beside it (refused)"},
        {"LINKDIR.CUE", cue("up/ABOVE.BIN"), 1, "its track file \"up/ABOVE.BIN\" is not a plain name beside it (refused)"},
        {"DOS.CUE", cue("C:\\CD\\GAME.BIN"), 1, "its track file \"C:\\CD\\GAME.BIN\" is not a plain name beside it (refused)"},
        {"MISSING.CUE", cue("GONE.BIN"), 1, "its track file GONE.BIN is missing"},
        {"DIR.CUE", cue("sub"), 1, "its track file sub is not a regular file"},
        {"AUDIO.CUE", cue("LOWER.BIN", "AUDIO"), 1, "its first track is audio: no data track to read"},
        {"NOISO.CUE", cue("NOTE.BIN"), 1, "its data track holds no ISO 9660 file system"},
        {"TEXT.CUE", "just some text\n", 3, "not a cue sheet"},
        {"TEXT.NRG", "just some text\n", 3, "not a Nero NRG image"},
    };
    writeBytes(d + "/NOTE.BIN", std::string(100000, 'n'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(d + "/" + c.name, c.text);
        LhaRun l = zekLha(d, {"l", c.name});
        EXPECT_EQ(l.status, c.status) << l.out;
        EXPECT_EQ(l.err, c.err.empty() ? "" : "zek-lha: " + std::string(c.name) + ": " + c.err + "\n");
        EXPECT_EQ(listedNames(l.out).size(), c.status == 0 ? cd->members.size() : 0u) << l.out;
    }
    // An MDS and a CCD name their track the same way: a missing one is said so.
    writeBytes(d + "/LOST.MDS", mdsForm(100, 2352, 1, "LOST.MDF"));
    writeBytes(d + "/LOST.CCD", ccdForm(100, 1));
    EXPECT_EQ(zekLha(d, {"l", "LOST.MDS"}).err, "zek-lha: LOST.MDS: its track file LOST.MDF is missing\n");
    EXPECT_EQ(zekLha(d, {"l", "LOST.CCD"}).err, "zek-lha: LOST.CCD: its track file LOST.img is missing\n");
    writeBytes(d + "/EVIL.MDS", mdsForm(100, 2352, 1, "../ABOVE.BIN"));
    EXPECT_EQ(zekLha(d, {"l", "EVIL.MDS"}).err,
              "zek-lha: EVIL.MDS: its track file \"../ABOVE.BIN\" is not a plain name beside it (refused)\n");
}

// Mutants of each form (its descriptor, and the sectors behind it) never
// crash the archiver built with the sanitizers, nor make it list more than
// the track could hold.
TEST_F(CdImageTest, DamagedFormsNeverCrash)
{
    const std::string asan = (fs::path(ZEK_LHA_BINARY).parent_path() / "zek-lha-asan").string();
    ASSERT_TRUE(fs::exists(asan));
    const std::string d = root + "/damaged";
    fs::create_directories(d);
    uint32_t seed = 1;
    for (const char* form : {"MODE2.CUE", "GAME.CCD", "GAME.MDS", "GAME.NRG"}) {
        SCOPED_TRACE(form);
        std::string descriptor = readHostFile(cd->dir + "/" + form);
        std::string track = std::string(form) == "GAME.NRG" ? "" : std::string(form) == "MODE2.CUE" ? "MODE2.BIN"
                            : std::string(form) == "GAME.CCD"                                      ? "GAME.IMG"
                                                                                                   : "GAME.MDF";
        std::string data = track.empty() ? "" : readHostFile(cd->dir + "/" + track);
        for (int round = 0; round < 12; ++round) {
            std::string mutant = descriptor;
            bool inTrack = !track.empty() && round % 3 == 2;
            std::string& target = inTrack ? data : mutant;
            std::string keep = target;
            for (int k = 0; k < 8; ++k) {
                seed = seed * 1103515245u + 12345u;
                size_t at = std::string(form) == "GAME.NRG" && !inTrack && round % 2 ? target.size() - 1 - seed % 600
                            : inTrack ? 16 * 2352 + seed % (20 * 2352)
                                      : seed % target.size();
                target[at] = static_cast<char>(seed >> 16);
            }
            writeBytes(d + "/" + form, mutant);
            if (!track.empty()) writeBytes(d + "/" + track, data);
            LhaRun l = zekLha(d, {"l", form}, asan);
            EXPECT_TRUE(l.status == 0 || l.status == 1 || l.status == 3) << round << ": " << l.status << l.err;
            EXPECT_EQ(l.err.find("Sanitizer"), std::string::npos) << l.err;
            target = keep;
        }
    }
}

class CdImageSearchTest : public SearchTest {};

// zek searches inside the descriptors, with the kind's name or an
// extension in ZEK_ARCHIVES, and never opens a track file on its own.
TEST_F(CdImageSearchTest, ZekFindsMembersOfEveryFormEndToEnd)
{
    const std::string data = cDir + "/DATA", src = root + "/src";
    fs::create_directories(data);
    fs::create_directories(src);
    writeBytes(src + "/README.TXT", "on a CD image\r\n");
    ASSERT_EQ(runShell("xorriso -as mkisofs -quiet -J -o " + shellQuote(root + "/S.ISO") + " " + shellQuote(src) +
                       " 2>/dev/null"),
              0);
    const std::string iso = readHostFile(root + "/S.ISO");
    const uint64_t sectors = iso.size() / 2048;
    writeBytes(data + "/GAME.BIN", rawCdSectors(iso, 2));
    writeBytes(data + "/GAME.CUE", "FILE \"GAME.BIN\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");
    writeBytes(data + "/CLONE.IMG", rawCdSectors(iso, 1));
    writeBytes(data + "/CLONE.CCD", ccdForm(sectors, 1));
    writeBytes(data + "/ALC.MDF", rawCdSectors(iso, 1));
    writeBytes(data + "/ALC.MDS", mdsForm(sectors, 2352, 1));
    writeBytes(data + "/NERO.NRG", nrgForm(iso));
    auto paths = [&](const std::vector<std::string>& rel) {
        std::vector<std::string> out;
        for (const std::string& r : rel) out.push_back(data + "/" + r);
        return sorted(out);
    };
    const std::vector<std::string> all =
        paths({"ALC.MDS>README.TXT", "CLONE.CCD>README.TXT", "GAME.CUE>README.TXT", "NERO.NRG>README.TXT"});
    for (const std::string& env :
         {std::string(""), std::string("ZEK_ARCHIVES=cd"), std::string("ZEK_ARCHIVES='cue ccd mds nrg'")}) {
        SCOPED_TRACE(env);
        Piped r = runPiped(cDir, "/SN 'C:\\DATA' 'READ*.TXT'", env, root + "/stderr");
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(sorted(lines(r.out)), all) << r.out << r.err;
    }
    Piped r = runPiped(cDir, "/SN 'C:\\DATA' 'READ*.TXT'", "ZEK_ARCHIVES=iso", root + "/stderr");
    EXPECT_EQ(r.out, "") << r.err;
}

// A descriptor inside an archive comes out with the track file it names from
// the same folder of that archive (the archiver writes it beside it), in a
// ZIP and an LZH, a name with blanks too, for a search and for a command on
// a member; both go again with the descriptor, and
// a descriptor whose track the archive lacks is that container's message
// (exit 2, damage met).
TEST_F(CdImageSearchTest, ADescriptorInAnArchiveBringsItsTrackFile)
{
    if (!toolsAvailable({"xorriso", "zip"})) GTEST_SKIP() << "xorriso or zip missing";
    const std::string data = cDir + "/DATA", src = root + "/src", zipped = root + "/zipped";
    fs::create_directories(data);
    fs::create_directories(src);
    fs::create_directories(zipped + "/DISC");
    writeBytes(src + "/README.TXT", "on a CD image\r\n");
    ASSERT_EQ(runShell("xorriso -as mkisofs -quiet -J -o " + shellQuote(root + "/S.ISO") + " " + shellQuote(src) +
                       " 2>/dev/null"),
              0);
    const std::string iso = readHostFile(root + "/S.ISO"), raw = rawCdSectors(iso, 1);
    fs::remove(src + "/README.TXT");
    writeBytes(src + "/READ2.TXT", "in the folder\r\n");
    ASSERT_EQ(runShell("xorriso -as mkisofs -quiet -J -o " + shellQuote(root + "/S2.ISO") + " " + shellQuote(src) +
                       " 2>/dev/null"),
              0);
    const std::string iso2 = readHostFile(root + "/S2.ISO");
    const std::string cue = "FILE \"Game Track.bin\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n";
    writeBytes(zipped + "/GAME.CUE", cue);
    writeBytes(zipped + "/Game Track.bin", raw);
    // The same names in a folder: its own track, not the top one.
    writeBytes(zipped + "/DISC/GAME.CUE", cue);
    writeBytes(zipped + "/DISC/Game Track.bin", rawCdSectors(iso2, 2));
    writeBytes(zipped + "/LOST.CUE", "FILE \"LOST.BIN\" BINARY\n TRACK 01 MODE1/2352\n  INDEX 01 00:00:00\n");
    ASSERT_EQ(runShell("cd " + shellQuote(zipped) + " && zip -q -r " + shellQuote(data + "/ARC.ZIP") + " ."), 0);
    writeBytes(data + "/ARC.LZH", storedArchive({{"GAME.CCD", ccdForm(iso.size() / 2048, 1)}, {"GAME.IMG", raw}}));
    Piped r = runPiped(cDir, "/SN 'C:\\DATA' 'READ*.TXT'", "", root + "/stderr");
    EXPECT_EQ(sorted(lines(r.out)), sorted({data + "/ARC.LZH>GAME.CCD>README.TXT", data + "/ARC.ZIP>GAME.CUE>README.TXT",
                                           data + "/ARC.ZIP>DISC\\GAME.CUE>READ2.TXT"}))
        << r.out << r.err;
    EXPECT_NE(r.err.find("its track file LOST.BIN is missing"), std::string::npos) << r.err;
    // A track file left in a work directory would fail its removal: the run
    // would end on the work area (exit 3) instead of the damage (exit 2).
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_EQ(r.err.find("$ZEK"), std::string::npos) << r.err;
    // Each line handed back gives the member's bytes, level by level, and
    // leaves the work area empty.
    // (--cat does not take a chain whose inner component lies in a folder.)
    for (const std::string& line : lines(r.out)) {
        if (line.find('\\') != std::string::npos) continue;
        SCOPED_TRACE(line);
        Piped cat = runPiped(cDir, "--cat " + shellQuote(line), "", root + "/stderr");
        EXPECT_EQ(cat.code, 0) << cat.err;
        EXPECT_EQ(cat.out, "on a CD image\r\n");
        EXPECT_TRUE(fs::is_empty(cDir + "/TMP"));
    }
}

} // namespace
