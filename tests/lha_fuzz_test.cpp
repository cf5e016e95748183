// Damaged archives never crash zek-lha and never make it write outside its
// directory: random truncations and byte flips of the fixtures, listed and
// extracted by the build under AddressSanitizer and UBSan.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace fs = std::filesystem;

namespace {

// A file that is missing or can't be opened gives an empty string, the same as an empty file, so
// callers that need content must check for it.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Opening truncates whatever was there, so each round's mutant fully replaces the one before, even
// when it is shorter.
void spit(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

std::string quoted(const std::string& s)
{
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so each quote closes the string, adds an
    // escaped quote and reopens it: a'b becomes 'a'\''b'. Other bytes pass through unchanged,
    // including the non-ASCII member names.
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string asanBinary()
{
    return (fs::path(ZEK_LHA_BINARY).parent_path() / "zek-lha-asan").string();
}

struct Sample {
    // Path relative to ZEK_FIXTURES.
    const char* archive;
    // Names passed on the command line byte for byte, so they must be spelled as the archive
    // stores them.
    std::vector<std::string> members;
};

// A mutant: cut at a random length, or 1 to 4 bytes changed, or both.
std::string mutate(const std::string& original, std::mt19937& rng)
{
    std::string data = original;
    // 0 changes bytes only, 1 cuts only, 2 does both.
    int kind = static_cast<int>(rng() % 3);
    if (kind != 1) {
        int flips = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < flips && !data.empty(); ++i) {
            size_t at = rng() % data.size();
            // The XOR value is 1 to 255, never 0, so each step really alters the byte it hits,
            // though two steps may land on the same one.
            data[at] = static_cast<char>(data[at] ^ (1 + rng() % 255));
        }
    }
    // The new length is 0 to size - 1, so a cut drops at least one byte and can leave an empty
    // archive: 100 bytes become 0 to 99.
    if (kind != 0 && !data.empty()) data.resize(rng() % data.size());
    return data;
}

TEST(ZekLhaFuzzTest, DamagedArchivesNeverCrashOrWriteOutside)
{
    const std::string binary = asanBinary();
    ASSERT_TRUE(fs::exists(binary)) << binary << " is built with zek-lha";
    const std::string fixtures = ZEK_FIXTURES;
    const std::vector<Sample> samples = {
        {"TOOLS.LZH", {"READ.TXT", "DOC.TXT", "PROG.DAT", "MANUAL.TXT", "NOTES.TXT"}},
        {"OUTER.LZH", {"INNER.LZH", "README.TXT"}},
        {"src/INNER.LZH", {"DEEP.LZH", "FILE.DOC"}},
        {"src/DEEP.LZH", {"README.TXT"}},
        {"JAPAN.LZH", {"\x93\xFA\x96\x7B\x8C\xEA.TXT", "\x83\x5C\x83\x74\x83\x67.TXT", "ASCII.TXT"}},
        {"SUBDIR.LZH", {"TOP.TXT", "IN_SUB.TXT"}},
        {"LONGNAME.LZH", {"LONGMEMBERNAME.TXT", "SHORT.TXT"}},
        {"LOWER.LZH", {"inner.lzh", "Readme.Txt"}},
    };
    // Names an extraction may write (host forms), whatever a flip did to the
    // headers: the requested ones only.
    std::set<std::string> allowed = {"FUZZ.LZH", "日本語.TXT", "ソフト.TXT"};
    // The set is shared by all samples, so a name belonging to one archive is also accepted from
    // another.
    for (const Sample& s : samples)
        for (const std::string& m : s.members) allowed.insert(m);

    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/zeklha-fuzz.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    // Extraction runs one level below root, so a member that climbs out with ../ lands in root,
    // where the listing at the end of each round finds it.
    const std::string work = root + "/work";
    fs::create_directories(work);
    // liblhasa itself leaks a header it rejects; only our own leaks count.
    spit(root + "/lsan.supp", "leak:liblhasa.so\n");
    // Exit codes 98 and 99 keep sanitizer reports apart from the 0 and 1 that the checks below
    // accept.
    const std::string env = "TZ=UTC LC_ALL=C.UTF-8 ASAN_OPTIONS=exitcode=99:abort_on_error=0 "
                            "UBSAN_OPTIONS=halt_on_error=1:exitcode=98:print_stacktrace=1 "
                            "LSAN_OPTIONS=suppressions=" + quoted(root + "/lsan.supp") + " ";

    // The fixed seed repeats the same mutants on every run. All samples draw from one generator,
    // so adding, reordering or resizing samples changes the mutants that follow.
    std::mt19937 rng(20261220);
    const int perSample = 40;
    for (const Sample& s : samples) {
        const std::string original = slurp(fixtures + "/" + s.archive);
        ASSERT_FALSE(original.empty()) << s.archive;
        for (int i = 0; i < perSample; ++i) {
            SCOPED_TRACE(std::string(s.archive) + " mutant " + std::to_string(i));
            // The first round runs the archive as it is: everything must extract.
            spit(work + "/FUZZ.LZH", i == 0 ? original : mutate(original, rng));
            std::string members;
            for (const std::string& m : s.members) members += " " + quoted(m);
            // Each exit status goes to its own file, and the semicolons let the extraction run
            // even when listing fails.
            std::string cmd = "cd " + quoted(work) + " && " + env + "timeout 30 " + quoted(binary) +
                              " l FUZZ.LZH >/dev/null 2>" + quoted(root + "/l.err") + "; echo $? >" +
                              quoted(root + "/l.rc") + "; " + env + "timeout 30 " + quoted(binary) +
                              " e -a0n2 FUZZ.LZH" + members + " 2>" + quoted(root + "/e.err") +
                              "; echo $? >" + quoted(root + "/e.rc");
            runCommand(cmd);
            int lrc = std::stoi(slurp(root + "/l.rc"));
            int erc = std::stoi(slurp(root + "/e.rc"));
            std::string lerr = slurp(root + "/l.err");
            std::string eerr = slurp(root + "/e.err");
            // Any other status fails, including 124 from timeout, so a hang counts as well as a
            // crash.
            EXPECT_TRUE(lrc == 0 || lrc == 1) << "l exit " << lrc << "\n" << lerr;
            EXPECT_TRUE(erc == 0 || erc == 1) << "e exit " << erc << "\n" << eerr;
            if (i == 0) {
                EXPECT_EQ(lrc + erc, 0) << lerr << eerr;
            }
            // The text is searched too, so a report is caught even if the exit status looks
            // normal.
            for (const std::string* err : {&lerr, &eerr}) {
                EXPECT_EQ(err->find("Sanitizer"), std::string::npos) << *err;
                EXPECT_EQ(err->find("runtime error"), std::string::npos) << *err;
            }
            for (const auto& e : fs::directory_iterator(work)) {
                std::string name = e.path().filename().string();
                EXPECT_TRUE(allowed.count(name)) << "unexpected file " << name;
                EXPECT_FALSE(fs::is_symlink(e.path())) << name;
                // Clearing the extracted files makes the next round's listing show only what that
                // round wrote.
                if (name != "FUZZ.LZH") fs::remove_all(e.path());
            }
            std::set<std::string> top;
            for (const auto& e : fs::directory_iterator(root)) top.insert(e.path().filename().string());
            // The comparison is exact: an extra entry in root fails, and so does a missing one.
            EXPECT_EQ(top, (std::set<std::string>{"work", "lsan.supp", "l.err", "l.rc", "e.err", "e.rc"}))
                << "nothing written beside the directory";
            // Stopping at the first bad mutant keeps the output to one round, which the trace
            // names by archive and number.
            if (HasFailure()) break;
        }
        if (HasFailure()) break;
    }
    // With an error code remove_all reports failure instead of throwing, so a cleanup problem
    // doesn't fail the test.
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace
