// The catalogue's index: W keeps ZEK.IDX beside ZEK.DAT, R answers from it
// while the catalogue is the one it was made for, and the results, their order
// and the screens are those of a scan; a catalogue changed by another hand is
// scanned. Also: Esc still stops the reading of a large catalogue.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "search_testing.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

const std::string START = "\r";

std::string pad13(const std::string& name) { return name.size() < 13 ? name + std::string(13 - name.size(), ' ') : name; }

// Every kind of line the reader knows, several that match HIT*.
std::string catalogue()
{
    std::string c = "C:\\A\r\n";
    c += pad13("HIT.TXT") + "\r\n" + pad13("hit1.txt") + "\r\n" + pad13("MISS.TXT") + "\r\n";
    c += pad13("ARC.LZH") + ">HIT2.TXT\r\n" + pad13("ARC.LZH") + ">" + pad13("SUB.LZH") + ">HIT3.TXT\r\n";
    c += pad13("OTHER.LZH") + ">HIT4.DOC\r\n";
    c += "C:\\B\r\n" + pad13("..HIT5.TXT") + "\r\n" + pad13("HIT6.TXT") + "\n";
    c += "c:\\lower\r\n" + pad13("ARC.LZH") + ">hit7.txt\r\n";
    c += "C:" + std::string(9000, 'X') + "\r\n" + pad13("HIT8.TXT") + "\r\n";   // no directory in force
    c += "C:\\C\r\nA LONG NAME.LZH>HIT9.TXT\r\n" + std::string("HIT\r10.TXT\r\n") + "\r\n";
    c += "C:\\A\r\n" + pad13("HIT.TXT") + "\r\n" + pad13("HIT11.TXT");   // again, no line end at the end
    return c;
}

struct Outcome {
    Entries entries;
    std::string screen;
    bool operator==(const Outcome&) const = default;
};

class CatalogueIndexTest : public SearchTest {
protected:
    const std::string dat = "TMP/ZEK.DAT", idx = "TMP/ZEK.IDX";

    // A W run that finds nothing: the catalogue stays, its index is brought up to date.
    void keepIndex()
    {
        makeDir("EMPTY");
        headlessStart(25, 3);
        headlessKeys(START);
        runUntilWait({"/W", "C:\\EMPTY", "NOTHING.XYZ"});
    }
    // R up to the selection screen: what was recorded and the screen showing it.
    Outcome read(const std::string& options, const std::string& spec)
    {
        headlessStart(25, 3);
        headlessKeys(START);
        runUntilWait({options, "C:\\TMP\\ZEK.DAT", spec});
        return {storedEntries(), screen()};
    }
    std::string piped(const std::string& args)
    {
        std::string out;
        runShell("cd " + shellQuote(cDir) + " && " + shellQuote(ZEK_BINARY) + " " + args + " </dev/null", &out);
        return out;
    }
    // Rewrites the catalogue in place and puts its time of change back, so
    // that the index still takes it for the file it was made from.
    void editKeepingStamp(const std::string& from, const std::string& to)
    {
        std::string path = cDir + "/" + dat;
        auto when = fs::last_write_time(path);
        std::string text = readFile(dat);
        size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos);
        ASSERT_EQ(from.size(), to.size());
        text.replace(at, from.size(), to);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        fs::last_write_time(path, when);
    }
};

const struct {
    const char* options;
    const char* spec;
} SEARCHES[] = {
    {"/RN", "HIT*.*"},   {"/RL", "HIT*.TXT"}, {"/RN", "hit?.txt"}, {"/RN", "HIT.TXT"},
    {"/RN", "ARC/HIT*.*"}, {"/RN", "HIT,MISS.TXT"}, {"/R", "HIT*.TXT"}, {"/RN", "*.TXT"},
};

TEST_F(CatalogueIndexTest, ResultsOrderAndScreensWithTheIndexAreThoseOfTheScan)
{
    writeFile(dat, catalogue());
    std::vector<Outcome> scanned;
    for (auto& s : SEARCHES) scanned.push_back(read(s.options, s.spec));
    std::string pipedScan = piped("/RN 'C:\\TMP\\ZEK.DAT' 'HIT*.*'");

    keepIndex();
    ASSERT_TRUE(exists(idx));
    // The index leaves the catalogue as it was; the W run only ended its
    // last line, as every run that appends does.
    EXPECT_EQ(readFile(dat), catalogue() + "\r\n");
    for (size_t i = 0; i < std::size(SEARCHES); i++) {
        SCOPED_TRACE(std::string(SEARCHES[i].options) + " " + SEARCHES[i].spec);
        Outcome indexed = read(SEARCHES[i].options, SEARCHES[i].spec);
        EXPECT_EQ(indexed.entries, scanned[i].entries);
        EXPECT_EQ(indexed.screen, scanned[i].screen);
    }
    EXPECT_EQ(scanned[0].entries.size(), 12u);   // all but HIT8, which has no directory in force
    EXPECT_EQ(piped("/RN 'C:\\TMP\\ZEK.DAT' 'HIT*.*'"), pipedScan);
}

TEST_F(CatalogueIndexTest, TheIndexAnswersWhileTheCatalogueHasItsSizeAndTime)
{
    writeFile(dat, catalogue());
    keepIndex();
    // A line the index files under another name: only a scan would find it
    // as a match, so the index is what answered.
    editKeepingStamp("MISS.TXT", "HITX.TXT");
    Outcome indexed = read("/RN", "HIT*.*");
    for (auto& e : indexed.entries) EXPECT_NE(e.second, pad13("HITX.TXT"));

    // Edited by hand: a new time of change, so the file is scanned.
    std::string text = readFile(dat);
    writeFile(dat, text);
    fs::last_write_time(cDir + "/" + dat, fs::last_write_time(cDir + "/" + dat) + std::chrono::seconds(5));
    Outcome scanned = read("/RN", "HIT*.*");
    EXPECT_EQ(scanned.entries.size(), indexed.entries.size() + 1);
    EXPECT_EQ(scanned.entries[2], (std::pair<std::string, std::string>{"C:\\A", pad13("HITX.TXT")}));
}

TEST_F(CatalogueIndexTest, StaleForeignOrBrokenIndexesAreIgnored)
{
    writeFile(dat, catalogue());
    keepIndex();
    Outcome before = read("/RN", "HIT*.*");
    struct Case {
        const char* name;
        std::string catalogue, index;
    } cases[] = {
        {"lines appended by another program", catalogue() + "\r\nC:\\D\r\nHIT12.TXT\r\n", readFile(idx)},
        {"an index cut short", catalogue(), readFile(idx).substr(0, readFile(idx).size() - 9)},
        {"an index of another file", catalogue(), std::string(200, '\x01')},
        {"an empty index", catalogue(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dat, c.catalogue);
        writeFile(idx, c.index);
        Outcome got = read("/RN", "HIT*.*");
        fs::remove(cDir + "/" + idx);
        EXPECT_EQ(got, read("/RN", "HIT*.*"));   // as a scan without any index
        if (c.catalogue != catalogue()) {
            ASSERT_EQ(got.entries.size(), before.entries.size() + 1);
            EXPECT_EQ(got.entries.back().second, pad13("HIT12.TXT"));
        }
    }
}

TEST_F(CatalogueIndexTest, IndexCopiesOfRunsThatNoLongerLiveAreRemoved)
{
    writeFile(dat, catalogue());
    const std::string dead = "TMP/ZEK.IDX.999999999.abcdef";   // no process has that number
    const std::string living = "TMP/ZEK.IDX." + std::to_string(getpid()) + ".abcdef";
    writeFile(dead, "half");
    writeFile(living, "being written");
    keepIndex();
    EXPECT_FALSE(exists(dead));
    EXPECT_TRUE(exists(living));
    EXPECT_TRUE(exists(idx));
}

TEST_F(CatalogueIndexTest, WKeepsTheIndexUpToDateRunAfterRun)
{
    writeFile("ONE/HITA.TXT", "a");
    writeFile("TWO/HITB.TXT", "b");
    writeFile("TWO/SUB/HITC.TXT", "c");
    headlessStart(25, 3);
    headlessKeys(START);
    runUntilWait({"/SW", "C:\\ONE", "HIT*.TXT"});
    headlessStart(25, 3);
    headlessKeys(START);
    runUntilWait({"/SW", "C:\\TWO", "HIT*.TXT"});   // appended: the index grows from where it ended
    ASSERT_TRUE(exists(idx));
    Outcome indexed = read("/R", "HIT*.TXT");
    EXPECT_EQ(indexed.entries, (Entries{{"C:\\ONE", pad13("HITA.TXT")},
                                        {"C:\\TWO", pad13("HITB.TXT")},
                                        {"C:\\TWO\\SUB", pad13("HITC.TXT")}}));
    // It answers for the lines of the second run too: a line rewritten with
    // the same stamp is still found under the name it was filed under.
    editKeepingStamp("HITC.TXT", "HITD.TXT");
    Outcome after = read("/R", "HITC*.TXT");
    EXPECT_TRUE(after.entries.empty());
    EXPECT_EQ(read("/R", "HITD*.TXT").entries.size(), 0u);
}

// The scan looks only at lines holding the pattern's fixed bytes; the bytes
// the reader drops or stops at must not hide a match or a directory from it.
TEST_F(CatalogueIndexTest, BytesTheReaderDropsOrStopsAtAreSeenByTheScan)
{
    const std::string tail = std::string(300000, 'F') + "\r\n";   // a later block
    struct Case {
        const char* name;
        std::string content, spec;
        Entries expected;
    } cases[] = {
        {"a CR inside the name", "C:\\A\r\nTARG\rET42.TXT \r\n", "TARGET42.TXT", {{"C:\\A", "TARGET42.TXT "}}},
        {"a CR inside a directory line", "C:\\A\r\nC:\\B\rC\r\n" + pad13("HIT.TXT") + "\r\n", "HIT.TXT",
         {{"C:\\BC", pad13("HIT.TXT")}}},
        {"a Ctrl-Z inside a matching line", "C:\\A\r\nHIT.L\x1aZH>X.TXT\r\n" + pad13("HIT2.TXT") + "\r\n", "HIT*.*",
         {{"C:\\A", pad13("HIT.L")}}},
        {"a directory far before its match", "C:\\FAR\r\n" + tail + pad13("HIT.TXT") + "\r\n", "HIT.TXT",
         {{"C:\\FAR", pad13("HIT.TXT")}}},
        {"a directory line too long, far before", "C:\\A\r\nC:" + std::string(70000, 'D') + "\r\n" + tail +
         pad13("HIT.TXT") + "\r\nC:\\B\r\n" + pad13("HIT.TXT"), "HIT.TXT", {{"C:\\B", pad13("HIT.TXT")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(dat, c.content);
        EXPECT_EQ(read("/RN", c.spec).entries, c.expected);
    }
}

TEST_F(CatalogueIndexTest, EscStopsTheReadingOfALargeCatalogue)
{
    // Matches at the start and at the end of some megabytes.
    std::string text = "C:\\FIRST\r\n";
    for (int i = 0; i < 5; i++) text += pad13("HIT" + std::to_string(i) + ".TXT") + "\r\n";
    for (int d = 0; d < 20000; d++) {
        text += "C:\\FILL\\D" + std::to_string(d) + "\r\n";
        for (int i = 0; i < 10; i++) text += pad13("F" + std::to_string(i) + ".DAT") + "\r\n";
    }
    text += "C:\\LAST\r\n";
    for (int i = 0; i < 5; i++) text += pad13("HIT" + std::to_string(i) + ".TXT") + "\r\n";
    writeFile(dat, text);
    EXPECT_EQ(read("/R", "HIT*.TXT").entries.size(), 10u);

    // Esc arrives while the file is read, and is answered with Esc.
    headlessStart(25, 3);
    headlessKeys(START + "\x1b");
    headlessTypeAheadOnceShown("\x1b", "    5:HIT4.TXT");
    runUntilWait({"/R", "C:\\TMP\\ZEK.DAT", "HIT*.TXT"});
    EXPECT_EQ(storedEntries().size(), 5u) << screen();
}

// A catalogue of `entries` lines in directories of 20; one in 50 is HITnnnnn.TXT.
std::string bigCatalogue(int entries, int first = 0)
{
    std::string c;
    char name[32];
    for (int n = first; n < first + entries; n++) {
        if (n % 20 == 0) c += "C:\\BIG\\D" + std::to_string(n / 20) + "\r\n";
        snprintf(name, sizeof name, n % 50 == 7 ? "HIT%05d.TXT" : "F%07d.DAT", n);
        c += pad13(name) + "\r\n";
    }
    return c;
}

// Run after run the index grows by segments and merges them; each time it
// answers as the scan would, and it answers (a line it files under its old
// name is not found under the new one).
TEST_F(CatalogueIndexTest, SegmentsAppendedAndMergedAnswerAsTheScan)
{
    // More lines than one sorted chunk, then runs that each append some.
    writeFile(dat, bigCatalogue(300000));
    keepIndex();
    for (int run = 0; run < 12; run++) {
        SCOPED_TRACE(run);
        std::string dir = "RUN" + std::to_string(run);
        int files = run % 4 == 0 ? 1500 : 3;
        for (int n = 0; n < files; n++) {
            char name[32];
            snprintf(name, sizeof name, n % 3 ? "/F%04d.DAT" : "/HIT%04d.TXT", n);
            std::ofstream(cDir + "/" + dir + name);
        }
        std::string before = readFile(idx);
        headlessStart(25, 3);
        headlessKeys(START);
        runUntilWait({"/SW", "C:\\" + dir, "*.*"});
        // Never the whole index anew for what one run appended.
        EXPECT_LT(readFile(idx).size(), before.size() + 4 * (16 * files + 4096)) << run;
        if (run % 4 != 3) continue;
        std::string withIndex = piped("/RN 'C:\\TMP\\ZEK.DAT' 'HIT*.TXT'");
        std::string savedIdx = readFile(idx);
        fs::remove(cDir + "/" + idx);
        EXPECT_EQ(withIndex, piped("/RN 'C:\\TMP\\ZEK.DAT' 'HIT*.TXT'"));
        writeFile(idx, savedIdx);
    }
    // Grown from the last run on: the first segments survive, and the newest were appended.
    std::string text = readFile(dat);
    std::string before = readFile(idx);
    writeFile("MORE/HITZZZZZ.TXT", "z");
    headlessStart(25, 3);
    headlessKeys(START);
    runUntilWait({"/SW", "C:\\MORE", "HIT*.TXT"});
    std::string after = readFile(idx);
    ASSERT_GT(after.size(), before.size());
    EXPECT_LT(after.size() - before.size(), 4096u);   // a segment for one line, not the index anew
    editKeepingStamp("HIT00007.TXT", "HIX00007.TXT");
    EXPECT_EQ(piped("/RN 'C:\\TMP\\ZEK.DAT' 'HIX*.TXT'"), "");   // filed under its old name
    EXPECT_NE(piped("/RN 'C:\\TMP\\ZEK.DAT' 'HITZZ*.TXT'").find("MORE/HITZZZZZ.TXT"), std::string::npos);
}

// Candidates that stand close together are read a stretch at a time: lines
// of every length around them (a directory line further back, lines longer
// than a read, than a line can be, than the scan takes) are taken exactly as
// the scan takes them, whichever read they fall into.
TEST_F(CatalogueIndexTest, CandidatesReadTogetherAnswerAsTheScan)
{
    const size_t lengths[] = {20, 600, 5000, 8190, 9000, 70000, 140000};
    std::string c;
    char name[32];
    for (int n = 0; n < 1200; n++) {
        if (n % 40 == 0) c += "C:\\FAR\\D" + std::to_string(n / 40) + "\\" + std::string(n % 3 ? 40 : 5000, 'P') + "\r\n";
        if (n % 97 == 5) c += "C:" + std::string(lengths[n % 7], 'Q') + "\r\n";   // a directory line, maybe too long
        snprintf(name, sizeof name, "HIT%05d.TXT", n);
        std::string hit = pad13(name);
        if (n % 13 == 3) hit = std::string(lengths[n % 7] - 13, ' ') + hit;   // blanks before the name
        if (n % 11 == 4) hit = pad13("ARC.LZH") + ">" + std::string(lengths[(n + 3) % 7], 'S') + ">" + name;
        c += hit + "\r\n" + pad13("OTHER.TXT") + "\r\n";
    }
    writeFile(dat, c);
    std::string scanned = piped("/RN 'C:\\TMP\\ZEK.DAT' 'HIT*.*'");
    Outcome scannedStore = read("/RN", "HIT*.*");
    keepIndex();
    ASSERT_TRUE(exists(idx));
    editKeepingStamp("HIT00001.TXT", "HIX00001.TXT");
    EXPECT_EQ(piped("/RN 'C:\\TMP\\ZEK.DAT' 'HIX*.*'"), "");   // filed under its old name: the index answers
    editKeepingStamp("HIX00001.TXT", "HIT00001.TXT");
    EXPECT_EQ(piped("/RN 'C:\\TMP\\ZEK.DAT' 'HIT*.*'"), scanned);
    EXPECT_EQ(read("/RN", "HIT*.*"), scannedStore);
    EXPECT_GT(std::count(scanned.begin(), scanned.end(), '\n'), 600);
}

// An index of the earlier kind is not read; the next W makes it anew.
TEST_F(CatalogueIndexTest, AnIndexOfTheEarlierKindIsRebuilt)
{
    writeFile(dat, catalogue());
    std::string old = "ZEKIDX01" + std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8) + std::string(48, '\0');
    writeFile(idx, old);
    Outcome scanned = read("/RN", "HIT*.*");
    EXPECT_EQ(scanned.entries.size(), 12u);
    keepIndex();
    EXPECT_EQ(readFile(idx).substr(0, 8), "ZEKIDX03");
    EXPECT_EQ(read("/RN", "HIT*.*"), scanned);
}

// The index cut short or rewritten while R reads it (as cp and cat do) ends
// nothing and loses nothing: the run answers as the scan does. The reader is
// held by its own output: once it prints, it has read what it needs of the
// index and waits on the full pipe while the index changes.
TEST_F(CatalogueIndexTest, TheIndexRewrittenUnderAReaderEndsNothing)
{
    writeFile(dat, bigCatalogue(400000));
    keepIndex();
    std::string good = readFile(idx), path = cDir + "/" + idx;
    std::string expected = piped("/RN 'C:\\TMP\\ZEK.DAT' 'HIT*.TXT'");
    ASSERT_GT(expected.size(), 4u * 65536);   // more than the pipe and the program's buffer hold
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"cut to nothing", ""},
        {"cut in half", good.substr(0, good.size() / 2)},
        {"another index", std::string(good.size(), '\x5a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t pid = startQuietly(ZEK_BINARY, {"/RN", "C:\\TMP\\ZEK.DAT", "HIT*.TXT"}, cDir, [&] {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
        });
        close(out[1]);
        std::string got(1, '\0');
        ASSERT_EQ(::read(out[0], got.data(), 1), 1);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.text;
        char block[65536];
        for (ssize_t n; (n = ::read(out[0], block, sizeof block)) > 0;) got.append(block, static_cast<size_t>(n));
        close(out[0]);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);   // (not printed: 400 KB)
        writeFile(idx, good);
    }
    // Changed before the run: a scan, with the same answer.
    writeFile(idx, good.substr(0, good.size() / 3));
    EXPECT_TRUE(piped("/RN 'C:\\TMP\\ZEK.DAT' 'HIT*.TXT'") == expected);
}

}  // namespace
