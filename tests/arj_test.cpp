// ARJ archives: made by Debian's arj, listed from their headers, members
// decoded by that program and checked, searched inside and nested both ways;
// hostile ones made by the small writer here; and without arj, a plain file.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "image_fixtures.h"
#include "lzh_builder.h"
#include "search_testing.h"

namespace fs = std::filesystem;

namespace {

uint32_t crc32Of(const std::string& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// One ARJ header (the id, the basic header and its CRC, no extended
// header) before `data`: a local one (type 0, a file; 3, a folder), or the
// main one (type 2).
struct Entry {
    std::string name;
    std::string data;           // as stored
    int type = 0;
    int method = 0;
    int flags = 0x10;
    int64_t original = -1;      // the declared size; -1: data's
    int64_t crc = -1;           // the declared CRC; -1: data's
    int host = 0;               // MS-DOS
};

std::string arjHeader(const Entry& e)
{
    uint32_t original = e.original < 0 ? static_cast<uint32_t>(e.data.size()) : static_cast<uint32_t>(e.original);
    uint32_t crc = e.crc < 0 ? crc32Of(e.data) : static_cast<uint32_t>(e.crc);
    uint32_t dosStamp = ((1995u - 1980u) << 25) | (6u << 21) | (15u << 16) | (12u << 11);
    std::string b;
    b += '\x1e';   // 30 bytes before the name
    b += '\x0b';
    b += '\x01';
    b += static_cast<char>(e.host);
    b += static_cast<char>(e.flags);
    b += static_cast<char>(e.method);
    b += static_cast<char>(e.type);
    b += '\0';
    b += le(dosStamp, 4) + le(static_cast<uint32_t>(e.data.size()), 4) + le(original, 4) + le(crc, 4);
    b += le(0, 2) + le(e.type == 3 ? 0x10 : 0x20, 2) + le(0, 2);
    b += e.name + std::string(1, '\0') + std::string(1, '\0');
    return "\x60\xEA" + le(static_cast<uint32_t>(b.size()), 2) + b + le(crc32Of(b), 4) + le(0, 2) + e.data;
}

std::string arjArchive(const std::vector<Entry>& entries)
{
    Entry main;
    main.name = "HOSTILE.ARJ";
    main.type = 2;
    std::string out = arjHeader(main);
    for (const Entry& e : entries) out += arjHeader(e);
    return out + "\x60\xEA" + le(0, 2);
}

// The first local header of an archive arj made: its stored data, method,
// size and CRC, to put behind other headers.
Entry firstMemberOf(const std::string& archive)
{
    auto at16 = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(archive[i]) |
                                                               static_cast<unsigned char>(archive[i + 1]) << 8); };
    auto at32 = [&](size_t i) { return at16(i) | at16(i + 2) << 16; };
    size_t pos = 4 + at16(2) + 4;
    while (at16(pos) != 0) pos += 2 + at16(pos) + 4;
    pos += 2;   // the local header
    const size_t basic = pos + 4;
    Entry e;
    e.method = static_cast<unsigned char>(archive[basic + 5]);
    uint32_t packed = at32(basic + 12);
    e.original = at32(basic + 16);
    e.crc = at32(basic + 20);
    size_t data = basic + at16(pos + 2) + 4;
    while (at16(data) != 0) data += 2 + at16(data) + 4;
    data += 2;
    e.data = archive.substr(data, packed);
    return e;
}

class ArjTest : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        data = cDir + "/DATA";
        src = root + "/src";
        fs::create_directories(data);
        fs::create_directories(src + "/SUB/SUB2");
        ASSERT_TRUE(toolsAvailable({"arj"})) << "arj is needed: scripts/prepare.sh test installs it";
    }
    Piped zek(const std::string& args, const std::string& env = "") { return runPiped(cDir, args, env, root + "/stderr"); }
    std::vector<std::string> paths(const std::vector<std::string>& rel)
    {
        std::vector<std::string> out;
        for (const std::string& r : rel) out.push_back(data + "/" + r);
        return sorted(out);
    }
    // `arj a` of everything in `dir` (folders too, -r) into `archive`.
    void arjOf(const std::string& dir, const std::string& archive, const std::string& flags = "")
    {
        ASSERT_EQ(runShell("cd " + shellQuote(dir) + " && arj a -r -y " + flags + " " + shellQuote(archive) +
                           " . </dev/null >/dev/null"),
                  0);
    }
    // zek-lha with `args`, run in `dir`: what it says, both streams.
    std::string lha(const std::string& args, int* status = nullptr, const std::string& dir = "/",
                    const std::string& env = "")
    {
        std::string out;
        int code = runShell("cd " + shellQuote(dir) + " && " + env + " " + shellQuote(ZEK_LHA_BINARY) + " " + args +
                                " 2>&1",
                            &out);
        if (status) *status = code;
        return out;
    }
    // A fresh empty directory.
    std::string fresh(const std::string& name)
    {
        std::string dir = root + "/" + name;
        fs::remove_all(dir);
        fs::create_directories(dir);
        return dir;
    }
    // The files under `dir`, by their paths below it.
    std::map<std::string, std::string> filesUnder(const std::string& dir)
    {
        std::map<std::string, std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir))
            if (e.is_regular_file()) out[fs::relative(e.path(), dir).string()] = readHostFile(e.path().string());
        return out;
    }
    std::string data, src;
};

std::string numbers(int count)
{
    std::string out;
    for (int i = 0; i < count; ++i) out += std::to_string(i * 7919 % 10007) + "\r\n";
    return out;
}

const std::string SOFT = "\x83\x5C\x83\x74\x83\x67.TXT";   // ソフト.TXT: its first trail byte is '\\'

// Every member is listed by its stored name (folders as "\\", Shift-JIS
// bytes kept, a trail byte 0x5C no separator) with arj's size and method,
// and extracts byte for byte as arj itself extracts it, for each of arj's
// methods.
TEST_F(ArjTest, ListsEveryMemberAndExtractsItAsArjDoes)
{
    writeBytes(src + "/README.TXT", "readme\r\n");
    writeBytes(src + "/SUB/DEEP.TXT", numbers(4000));
    writeBytes(src + "/SUB/SUB2/LEAF.DAT", std::string(5000, 'x') + numbers(300));
    writeBytes(src + "/" + SOFT, "soft\r\n" + numbers(50));
    writeBytes(src + "/EMPTY.TXT", "");
    const std::vector<std::string> names = {"EMPTY.TXT", "README.TXT", "SUB\\DEEP.TXT", "SUB\\SUB2\\LEAF.DAT", SOFT};
    for (const char* method : {"-m0", "-m1", "-m2", "-m3", "-m4"}) {
        SCOPED_TRACE(method);
        const std::string archive = root + "/ARC.ARJ";
        fs::remove(archive);
        arjOf(src, archive, method);
        int status = 0;
        std::string listing = lha("l " + shellQuote(archive), &status);
        EXPECT_EQ(status, 0) << listing;
        std::vector<std::string> listed = listedNames(listing);
        EXPECT_EQ(sorted(listed), sorted(names)) << listing;
        std::string expectMethod = std::string("-arj") + (method[2] == '0' ? "0" : std::string(1, method[2])) + "-";
        EXPECT_NE(listing.find(std::to_string(numbers(4000).size()) + " "), std::string::npos) << listing;
        EXPECT_NE(listing.find(expectMethod), std::string::npos) << listing;
        // arj's own extraction, and ours member by member.
        const std::string own = fresh("own"), out = fresh("out");
        ASSERT_EQ(runShell("cd " + shellQuote(own) + " && arj x -y " + shellQuote(archive) + " </dev/null >/dev/null"), 0);
        std::map<std::string, std::string> arjFiles = filesUnder(own);
        ASSERT_EQ(arjFiles.size(), names.size());
        for (const std::string& n : names) {
            SCOPED_TRACE(n);
            std::string said = lha("e " + shellQuote(archive) + " " + shellQuote(n), &status, out);
            EXPECT_EQ(status, 0) << said;
        }
        // The Shift-JIS name is written in the host's charset, arj's in its
        // bytes: the contents are compared.
        std::vector<std::string> ourData, arjData;
        for (const auto& f : filesUnder(out)) ourData.push_back(f.second);
        for (const auto& f : arjFiles) arjData.push_back(f.second);
        EXPECT_EQ(sorted(ourData), sorted(arjData));
        EXPECT_EQ(readHostFile(out + "/DEEP.TXT"), numbers(4000));
        EXPECT_EQ(readHostFile(out + "/LEAF.DAT"), std::string(5000, 'x') + numbers(300));
        EXPECT_EQ(fs::directory_iterator(out) == fs::directory_iterator(), false);
        size_t entries = 0;
        for (const auto& e : fs::directory_iterator(out)) entries += e.is_regular_file() ? 1 : 100;
        EXPECT_EQ(entries, names.size()) << "nothing else is left behind";
    }
}

// ARJ archives are searched inside and nested both ways: an ARJ in an LZH, a
// ZIP and a floppy image, an LZH, a ZIP and a floppy image in an ARJ (its
// members compressed, so each comes out through arj), three deep; the
// setting names them as ARJ.
TEST_F(ArjTest, ArjNestsBothWaysInASearch)
{
    const std::string lzh = storedArchive({{"README.TXT", "in the lzh\r\n"}});
    writeBytes(src + "/README.TXT", "readme\r\n" + numbers(100));
    writeBytes(src + "/SUB/INNER.LZH", lzh);
    writeBytes(src + "/" + SOFT, "soft\r\n");
    MemberMap floppy;
    ASSERT_TRUE(makeFloppy(root, root + "/floppy.img", &floppy));
    writeBytes(src + "/GAME.FDI", fdiForm(readHostFile(root + "/floppy.img")));
    arjOf(src, data + "/OUTER.ARJ");
    // An ARJ holding an LZH, inside an LZH, a ZIP and a floppy image.
    const std::string deep = fresh("deep");
    writeBytes(deep + "/README.TXT", "deep readme\r\n" + numbers(200));
    writeBytes(deep + "/NEXT.LZH", lzh);
    arjOf(deep, root + "/INNER.ARJ");
    const std::string inner = readHostFile(root + "/INNER.ARJ");
    writeBytes(data + "/PACK.LZH", storedArchive({{"INNER.ARJ", inner}}));
    ASSERT_EQ(runShell("cd " + shellQuote(root) + " && zip -q " + shellQuote(data + "/PACK.ZIP") + " INNER.ARJ"), 0);
    MemberMap withArj;
    ASSERT_TRUE(makeFloppy(root, root + "/floppy2.img", &withArj, {{"INNER.ARJ", inner}}));
    writeBytes(data + "/DISK.FDI", fdiForm(readHostFile(root + "/floppy2.img")));
    // Not named as one: tried only by its name, so not searched inside.
    writeBytes(data + "/HIDDEN.BIN", inner);
    Piped r = zek("/SN 'C:\\DATA' 'READ*.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> found;
    for (const std::string& l : lines(r.out))
        if (l.find('>') != std::string::npos) found.push_back(l);
    const std::vector<std::string> arjReadmes = {"INNER.ARJ>README.TXT", "INNER.ARJ>NEXT.LZH>README.TXT"};
    std::vector<std::string> expected = {"DISK.FDI>README.TXT", "OUTER.ARJ>README.TXT", "OUTER.ARJ>SUB\\INNER.LZH>README.TXT",
                                         "OUTER.ARJ>GAME.FDI>README.TXT"};
    for (const char* outer : {"PACK.LZH>", "PACK.ZIP>", "DISK.FDI>"})
        for (const std::string& a : arjReadmes) expected.push_back(outer + a);
    EXPECT_EQ(sorted(found), paths(expected)) << r.out << r.err;
    // A Shift-JIS name is found by its characters.
    r = zek("/SN 'C:\\DATA' 'ソフト.TXT'");
    EXPECT_EQ(lines(r.out), paths({"OUTER.ARJ>ソフト.TXT"})) << r.out << r.err;
    r = zek("/SN 'C:\\DATA' 'READ*.TXT'", "ZEK_ARCHIVES=arj");
    EXPECT_EQ(lines(r.out), paths({"OUTER.ARJ>README.TXT"})) << r.out << r.err;
    // A content search reads compressed members through arj too, nested ones included.
    r = zek("/SN 'C:\\DATA' '*.*' --contains 'deep readme'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sorted(lines(r.out)), paths({"DISK.FDI>INNER.ARJ>README.TXT", "PACK.LZH>INNER.ARJ>README.TXT",
                                           "PACK.ZIP>INNER.ARJ>README.TXT"}))
        << r.out << r.err;
    // What zek found inside comes out whole.
    const std::string out = fresh("out");
    int status = 0;
    std::string said = lha("e " + shellQuote(data + "/OUTER.ARJ") + " 'SUB\\INNER.LZH' GAME.FDI", &status, out);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(readHostFile(out + "/INNER.LZH"), lzh);
    EXPECT_EQ(readHostFile(out + "/GAME.FDI"), readHostFile(src + "/GAME.FDI"));
}

// Names no archiver should write, in archives of our own writer, stored and
// compressed (arj's own data behind our headers): each is listed by its safe
// form, extracts to that name in the current directory with its own data
// (arj is told the entry by its number, so no name reaches its command line
// as a wildcard, a switch or a list file), and a lie about a size or a CRC,
// a truncated archive or a broken header fails as that, nothing written.
TEST_F(ArjTest, HostileArchivesAreReadSafely)
{
    writeBytes(src + "/DEEP.TXT", numbers(3000));
    arjOf(src, root + "/REAL.ARJ", "-m1");
    Entry packed = firstMemberOf(readHostFile(root + "/REAL.ARJ"));
    ASSERT_EQ(packed.method, 1);
    ASSERT_LT(packed.data.size(), numbers(3000).size());
    auto stored = [](const std::string& name, const std::string& data) {
        Entry e;
        e.name = name;
        e.data = data;
        return e;
    };
    auto compressed = [&packed](const std::string& name) {
        Entry e = packed;
        e.name = name;
        return e;
    };
    Entry folder = stored("FOLDER", "");
    folder.type = 3;
    struct Case {
        Entry entry;
        std::string listed;   // its listed name
        std::string wrote;    // the file extraction writes ("": none)
        std::string data;
    };
    const std::string deep = numbers(3000);
    std::vector<Case> cases = {
        {stored("../../ESCAPE.TXT", "escape\r\n"), "__\\__\\ESCAPE.TXT", "ESCAPE.TXT", "escape\r\n"},
        {stored("-X.TXT", "dash\r\n"), "-X.TXT", "-X.TXT", "dash\r\n"},
        {compressed("-jwOUT"), "-jwOUT", "-jwOUT", deep},
        {compressed("*.*"), "*.*", "*.*", deep},
        {compressed("!LIST"), "!LIST", "!LIST", deep},
        {compressed("A\\B C\x01.TXT"), "A\\B_C_.TXT", "B_C_.TXT", deep},
        {stored("/ETC/ABS.TXT", "abs\r\n"), "ETC\\ABS.TXT", "ABS.TXT", "abs\r\n"},
    };
    std::vector<Entry> entries = {folder};
    for (const Case& c : cases) entries.push_back(c.entry);
    // Lies: sizes, CRCs, a stored size no data backs.
    Entry bigger = compressed("BIGGER.TXT");
    bigger.original = static_cast<int64_t>(deep.size()) + 1000;
    Entry badCrc = compressed("BADCRC.TXT");
    badCrc.crc = 12345;
    Entry huge = stored("HUGE.TXT", "small");
    huge.original = 0xFFFFFFF0;
    Entry storedCrc = stored("STCRC.TXT", "stored");
    storedCrc.crc = 1;
    Entry garbled = compressed("GARBLED.TXT");
    garbled.flags |= 0x01;
    for (const Entry& e : {bigger, badCrc, huge, storedCrc, garbled}) entries.push_back(e);
    writeBytes(data + "/HOSTILE.ARJ", arjArchive(entries));
    int status = 0;
    std::string listing = lha("l " + shellQuote(data + "/HOSTILE.ARJ"), &status);
    EXPECT_EQ(status, 0) << listing;
    std::vector<std::string> names;
    for (const Case& c : cases) names.push_back(c.listed);
    for (const char* n : {"BIGGER.TXT", "BADCRC.TXT", "HUGE.TXT", "STCRC.TXT", "GARBLED.TXT"}) names.push_back(n);
    EXPECT_EQ(listedNames(listing), names) << listing;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listed);
        const std::string out = fresh("out");
        std::string said = lha("e " + shellQuote(data + "/HOSTILE.ARJ") + " " + shellQuote(c.listed), &status, out);
        EXPECT_EQ(status, 0) << said;
        std::map<std::string, std::string> files = filesUnder(out);
        EXPECT_EQ(files, (std::map<std::string, std::string>{{c.wrote, c.data}})) << said;
    }
    const std::pair<const char*, const char*> refused[] = {{"BIGGER.TXT", "; the arj program failed (exit status 3)"},
                                                           {"BADCRC.TXT", "CRC error; the arj program failed (exit status 3)"},
                                                           {"HUGE.TXT", "HUGE.TXT: "},
                                                           {"STCRC.TXT", "CRC error"},
                                                           {"GARBLED.TXT", "encrypted member"}};
    for (const auto& [n, why] : refused) {
        SCOPED_TRACE(n);
        const std::string out = fresh("out");
        std::string said = lha("e " + shellQuote(data + "/HOSTILE.ARJ") + " " + n, &status, out);
        EXPECT_EQ(status, 1) << said;
        EXPECT_NE(said.find(why), std::string::npos) << said;
        EXPECT_TRUE(filesUnder(out).empty()) << said;
        EXPECT_TRUE(fs::directory_iterator(out) == fs::directory_iterator()) << "nothing left behind";
    }
    // Cut inside the second member's data: the first is listed and
    // extracts, the cut one fails, and the listing says so.
    std::string whole = arjArchive({stored("FIRST.TXT", "first\r\n"), compressed("CUT.TXT")});
    writeBytes(data + "/CUT.ARJ", whole.substr(0, whole.size() - 200));
    listing = lha("l " + shellQuote(data + "/CUT.ARJ"), &status);
    EXPECT_EQ(status, 1) << listing;
    EXPECT_EQ(listedNames(listing), (std::vector<std::string>{"FIRST.TXT", "CUT.TXT"})) << listing;
    EXPECT_NE(listing.find("archive is truncated"), std::string::npos) << listing;
    const std::string out = fresh("out");
    EXPECT_EQ(lha("e " + shellQuote(data + "/CUT.ARJ") + " FIRST.TXT", &status, out), "");
    EXPECT_EQ(status, 0);
    std::string said = lha("e " + shellQuote(data + "/CUT.ARJ") + " CUT.TXT", &status, out);
    EXPECT_EQ(status, 1) << said;
    EXPECT_EQ(filesUnder(out), (std::map<std::string, std::string>{{"FIRST.TXT", "first\r\n"}}));
    // A header whose CRC fails ends the listing there, as damage.
    std::string broken = arjArchive({stored("ONE.TXT", "one"), stored("TWO.TXT", "two")});
    broken[broken.find("TWO.TXT")] = 'X';
    writeBytes(data + "/BROKEN.ARJ", broken);
    listing = lha("l " + shellQuote(data + "/BROKEN.ARJ"), &status);
    EXPECT_EQ(status, 1) << listing;
    EXPECT_EQ(listedNames(listing), std::vector<std::string>{"ONE.TXT"}) << listing;
    EXPECT_NE(listing.find("bad member header"), std::string::npos) << listing;
    // A damaged main header is damage; a file named .ARJ that holds no
    // archive at all is said to be none.
    std::string badMain = arjArchive({stored("ONE.TXT", "one")});
    badMain[10] ^= 1;
    writeBytes(data + "/BADMAIN.ARJ", badMain);
    listing = lha("l " + shellQuote(data + "/BADMAIN.ARJ"), &status);
    EXPECT_EQ(status, 1) << listing;
    EXPECT_NE(listing.find("bad archive header"), std::string::npos) << listing;
    writeBytes(data + "/NOTES.ARJ", "just text\r\n");
    listing = lha("l " + shellQuote(data + "/NOTES.ARJ"), &status);
    EXPECT_EQ(status, 3) << listing;
    EXPECT_NE(listing.find("not an ARJ archive"), std::string::npos) << listing;
}

// Without arj on PATH an ARJ archive is a plain file: the archiver says why
// in one line, and a search passes it over quietly as a plain file.
TEST_F(ArjTest, WithoutArjAnArjArchiveIsAPlainFile)
{
    writeBytes(src + "/README.TXT", "readme\r\n" + numbers(100));
    arjOf(src, data + "/OUTER.ARJ");
    writeBytes(data + "/PACK.LZH", storedArchive({{"README.TXT", "lzh\r\n"}}));
    const std::string noArj = "PATH=" + shellQuote(fresh("bin"));
    int status = 0;
    std::string said = lha("l " + shellQuote(data + "/OUTER.ARJ"), &status, "/", noArj);
    EXPECT_EQ(status, 3);
    const std::string why = "zek-lha: " + data + "/OUTER.ARJ: an ARJ archive, but the arj program is not on PATH to read it\n";
    EXPECT_NE(said.find(why), std::string::npos) << said;
    EXPECT_EQ(said.find("zek-lha:"), said.rfind("zek-lha:")) << "one line";
    Piped r = zek("/SN 'C:\\DATA' 'READ*.TXT'", noArj);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(lines(r.out), paths({"PACK.LZH>README.TXT"})) << r.out;
    EXPECT_EQ(r.err.find("読めませんでした"), std::string::npos) << r.err;
    r = zek("/SN 'C:\\DATA' 'READ*.TXT'");
    EXPECT_EQ(sorted(lines(r.out)), paths({"OUTER.ARJ>README.TXT", "PACK.LZH>README.TXT"})) << r.out << r.err;
}

// An arj that misbehaves is held by its bounds: one that writes more than
// the member holds is stopped there, one that tries to write files writes
// none, and one that hangs dies with the archiver that started it.
TEST_F(ArjTest, AMisbehavingArjIsHeldByItsBounds)
{
    writeBytes(src + "/README.TXT", numbers(2000));
    arjOf(src, data + "/OUTER.ARJ", "-m1");
    const std::string bin = fresh("bin"), escape = root + "/escape";
    const std::string mark = std::to_string(getpid()) + "4242";
    struct Case {
        const char* what;
        std::string script;
    } cases[] = {
        {"floods", "exec /bin/cat /dev/zero >&3\n"},
        {"writes", "echo x > " + shellQuote(escape) + "\nmkdir " + shellQuote(escape + ".d") + "\necho x > ./here\n"},
        {"hangs", "exec /bin/sleep " + mark + "\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(bin + "/arj") << "#!/bin/sh\n" << c.script;
        chmod((bin + "/arj").c_str(), 0755);
        const std::string out = fresh("out");
        if (std::string(c.what) != "hangs") {
            int status = 0;
            std::string said = lha("e " + shellQuote(data + "/OUTER.ARJ") + " README.TXT", &status, out,
                                   "PATH=" + shellQuote(bin));
            EXPECT_EQ(status, 1) << said;
            EXPECT_TRUE(fs::directory_iterator(out) == fs::directory_iterator()) << said;
            EXPECT_FALSE(fs::exists(escape)) << said;
            EXPECT_FALSE(fs::exists(escape + ".d")) << said;
            continue;
        }
        pid_t archiver = startQuietly(ZEK_LHA_BINARY, {"e", data + "/OUTER.ARJ", "README.TXT"}, out,
                                      [&bin] { setenv("PATH", bin.c_str(), 1); });
        auto sleeping = [&mark] {
            for (const auto& p : fs::directory_iterator("/proc")) {
                std::string cmdline = readHostFile(p.path().string() + "/cmdline");
                if (cmdline.find(mark) != std::string::npos) return true;
            }
            return false;
        };
        bool started = false;
        for (int i = 0; i < 500 && !(started = sleeping()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(started);
        kill(archiver, SIGKILL);
        exitStatusOf(archiver);
        bool gone = false;
        for (int i = 0; i < 500 && !(gone = !sleeping()); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_TRUE(gone) << "arj outlived the archiver";
    }
}

}  // namespace
