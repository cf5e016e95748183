// zek-lha and zek over containers nobody here made: the sample archives and
// images of liblhasa's and libarchive's source packages (fetched by
// scripts/prepare.sh test), compared member by member with what those
// libraries' own programs (lhasa, bsdtar) and unzip extract from them. The
// containers where the two still differ are listed below, each with why.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "image_fixtures.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// The build passes this path in as a macro. The sample packages, their markers and their stored
// listings are all looked up below it.
const std::string BUILD_DIR = ZEK_BUILD_DIR;

std::string lhasaCorpus() { return BUILD_DIR + "/lhasa-source/test/archives"; }
std::string libarchiveTests() { return BUILD_DIR + "/libarchive-source/libarchive/test"; }
// The test is for the `.complete` marker, not the folder, so a package folder without its marker
// counts as not fetched and the tests that need it are skipped.
bool fetched(const std::string& source) { return fs::exists(BUILD_DIR + "/" + source + "-source/.complete"); }

// The file a uuencoded text holds.
std::string uudecode(const std::string& text)
{
    std::istringstream in(text);
    std::string line, out;
    bool inside = false;
    while (std::getline(in, line)) {
        // Without this a text with CR LF line ends would never match "end", nor would its blank
        // line count as empty.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!inside) {
            // Whatever stands before the "begin " line is passed over, and so are the mode and the
            // file name on that line: callers name the output themselves.
            inside = line.rfind("begin ", 0) == 0;
            continue;
        }
        // A line that gives the length 0 does not stop the loop; it adds no bytes, and the "end"
        // after it does the stopping.
        if (line == "end" || line.empty()) break;
        // Each character carries six bits, offset by 0x20. A backquote (0x60) gives 0x40, masked
        // to 0, the same as a blank. Positions past the end of the line also read as 0, so a line
        // whose trailing blanks were trimmed still decodes.
        auto six = [&](size_t i) { return i < line.size() ? (line[i] - 0x20) & 0x3F : 0; };
        // The first character is the count of bytes the line holds: '$' is 0x24, so 4.
        size_t n = static_cast<size_t>(six(0));
        std::string bytes;
        // Four characters make three bytes. For "0V%T" the values are 16, 54, 5 and 52: 16 << 2 |
        // 54 >> 4 is 67 ('C'), the low eight bits of 54 << 4 | 5 >> 2 are 0x61 ('a'), and those of
        // 5 << 6 | 52 are 0x74 ('t'). The casts drop the higher bits.
        for (size_t i = 1; bytes.size() < n; i += 4) {
            int a = six(i), b = six(i + 1), c = six(i + 2), d = six(i + 3);
            bytes += static_cast<char>((a << 2) | (b >> 4));
            bytes += static_cast<char>((b << 4) | (c >> 2));
            bytes += static_cast<char>((c << 6) | d);
        }
        // The groups yield multiples of three, so the padding has to go: a count of 4 decodes to 6
        // bytes, of which the first 4 are kept.
        out += bytes.substr(0, n);
    }
    return out;
}

// `text` in CP932 when it is UTF-8 that CP932 can hold, else unchanged.
std::string toCp932(const std::string& text)
{
    iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return text;
    // Two bytes for each input byte is enough room: a CP932 character takes at most two bytes, and
    // its UTF-8 form takes at least one.
    std::string out(text.size() * 2 + 4, '\0');
    // iconv wants a non-const pointer for its input, though it moves only the pointer and leaves
    // the text alone.
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size(), outLeft = out.size();
    char* to = out.data();
    size_t r = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    // One character that cannot be converted gives back the whole input, never a half-converted
    // name. toUtf8() relies on this to recognise names CP932 cannot hold.
    if (r == static_cast<size_t>(-1)) return text;
    // iconv has counted `outLeft` down to the unused room, so this cuts the buffer to the bytes
    // written.
    out.resize(out.size() - outLeft);
    return out;
}

struct Member {
    std::string name;   // as the comparison takes it: see key()
    // On the reference's side this is the length of the file written; on zek-lha's side it is the
    // size its listing states, so differences() also checks the listing.
    uint64_t size = 0;
    // Stays empty for a member zek-lha did not extract.
    std::string bytes;
    // A file found on disk is extracted by definition, hence the default; zekLhaMembers() is where
    // it can become false.
    bool extracted = true;
};

// What a name is compared as: '\\' between folders, ASCII upper case (lhasa
// lower-cases the all-capital names of DOS archivers), and the bytes zek-lha
// may not write (blank, ':', '>', controls) as '_'.
std::string key(const std::string& name)
{
    std::string out;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // These are the lead bytes of CP932's two-byte characters. The pair is copied whole
        // because its second byte can lie in the ASCII range: in 0x83 0x61 the 0x61 is not the
        // letter 'a', and raising it to 0x41 would make another character.
        bool lead = (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
        // A lead byte that ends the name has no partner; it falls through to the last branch,
        // which copies it as it is.
        if (lead && i + 1 < name.size()) {
            out += name.substr(i++, 2);
        } else if (c == '/') {
            out += '\\';
        } else if (c < 0x20 || c == 0x7F || c == ' ' || c == ':' || c == '>') {
            out += '_';
        } else {
            // Lower and upper case lie 32 apart in ASCII: 'a' (97) becomes 'A' (65).
            out += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        }
    }
    return out;
}

// Every regular file below `dir`, its path relative to it.
std::vector<Member> treeMembers(const std::string& dir)
{
    std::vector<Member> out;
    std::error_code ec;
    // With the error code an unreadable or absent folder ends the walk instead of throwing, and
    // the members found so far are returned. Their order is whatever the file system gives;
    // differences() sorts them.
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // is_regular_file() follows links, so a link to a file would pass it; the second test
        // keeps links out.
        if (!it->is_regular_file() || it->is_symlink()) continue;
        Member m;
        // The conversion has to come before key(), which reads the bytes as CP932 and would
        // otherwise take UTF-8 bytes for lead bytes.
        m.name = key(toCp932(fs::relative(it->path(), dir).string()));
        m.bytes = readHostFile(it->path().string());
        m.size = m.bytes.size();
        out.push_back(m);
    }
    return out;
}

struct Listing {
    // The exit status of the listing command.
    int status = 0;
    std::vector<std::pair<std::string, uint64_t>> members;   // name as listed, size
    // What zek-lha wrote to standard error: compareAll() shows it beside an unexpected difference,
    // and one test requires it to be empty.
    std::string err;
};

// Every reader here, ours and the references, writes at most 128 MiB a file
// (sh counts 512-byte blocks) and runs at most 20 s: some samples hold members far larger than
// their archives (sparse files, a damaged RAR that a reader turns into
// gigabytes), the comparison reads what was written into memory, and a
// damaged sample can hold a reference reader in a loop.
std::string run(const std::string& dir, const std::string& command, int* status = nullptr)
{
    std::string out;
    // 262144 blocks of 512 bytes are the 128 MiB. `command` must begin with a program, because the
    // variables and `timeout` stand right before it, and redirections at its end cover the whole
    // run. Relative paths in it are taken from `dir`. If the `cd` or the `ulimit` fails, the
    // command does not start.
    int s = runShell("cd " + shellQuote(dir) + " && ulimit -f 262144 && TZ=UTC LC_ALL=C.UTF-8 timeout 20 " + command, &out);
    if (status) *status = s;
    return out;
}

// zek-lha's listing of `archive`: the member lines between the headings and
// the closing rule, each name from the third byte to the first blank.
Listing zekLhaListing(const std::string& archive, const std::string& scratch)
{
    Listing l;
    // Messages go to a file of their own so that they cannot slip in between the lines parsed
    // below. That file lies in `scratch`, beside the folder used for extraction and not in it, so
    // it is not counted as a member.
    std::string out = run(scratch, shellQuote(ZEK_LHA_BINARY) + " l " + shellQuote(archive) + " 2>" +
                                       shellQuote(scratch + "/err"),
                          &l.status);
    l.err = readHostFile(scratch + "/err");
    std::vector<std::string> ls = lines(out);
    // The first five lines of the output are headings. An empty line or one that begins with '-'
    // ends the members, so an archive without members gives an empty list.
    for (size_t i = 5; i < ls.size() && !ls[i].empty() && ls[i][0] != '-'; ++i) {
        std::istringstream words(ls[i].substr(2));
        std::string name;
        unsigned long long size = 0;
        // The name can be read as a single word because zek-lha writes blanks in names as '_'. The
        // size is the next word, and stays 0 if that is not a number.
        words >> name >> size;
        l.members.emplace_back(name, size);
    }
    return l;
}

// What zek-lha lists and then extracts, one member at a time, each into an
// empty directory.
std::vector<Member> zekLhaMembers(const std::string& archive, const std::string& scratch, Listing* listing)
{
    *listing = zekLhaListing(archive, scratch);
    std::vector<Member> out;
    // Works from the names just listed, so a name that is listed but cannot be asked for again
    // shows up as a member not extracted.
    for (const auto& [name, size] : listing->members) {
        std::string dir = scratch + "/e";
        // Emptying the folder before each member makes the count of files below mean this member
        // alone; leftovers of the one before would otherwise be taken for it.
        fs::remove_all(dir);
        fs::create_directories(dir);
        int status = 0;
        // The command runs inside `dir`, so `archive` must be a path that holds from there.
        run(dir, shellQuote(ZEK_LHA_BINARY) + " e " + shellQuote(archive) + " " + shellQuote(name) + " 2>/dev/null",
            &status);
        Member m;
        // No toCp932() here, unlike in treeMembers(): the listing already gives the names as the
        // archive stores them.
        m.name = key(name);
        m.size = size;
        std::vector<Member> written = treeMembers(dir);
        // Success needs both a zero exit status and exactly one file. The name of that file is not
        // looked at; the member goes by its listed name.
        m.extracted = status == 0 && written.size() == 1;
        if (m.extracted) m.bytes = written[0].bytes;
        out.push_back(m);
    }
    return out;
}

// How the two readers differ on one container: empty when they agree on
// every member's name, size and bytes.
std::string differences(std::vector<Member> ref, std::vector<Member> zek)
{
    // The parameters are copies, so sorting them leaves the caller's lists in their order.
    auto byName = [](const Member& a, const Member& b) { return a.name < b.name; };
    std::sort(ref.begin(), ref.end(), byName);
    std::sort(zek.begin(), zek.end(), byName);
    std::ostringstream d;
    size_t i = 0, j = 0;
    // A merge of two sorted lists. With A, C in the reference and B, C in zek-lha it reports A as
    // the reference's only, then B as zek-lha's only, then compares the two C. Equal names pair
    // off one to one, so a name the reference has twice and zek-lha once leaves one reported as
    // missing.
    while (i < ref.size() || j < zek.size()) {
        // The test for an exhausted list comes first, so that zek[j] is not read past the end.
        if (j == zek.size() || (i < ref.size() && ref[i].name < zek[j].name)) {
            d << "  only the reference has " << ref[i].name << " (" << ref[i].size << ")\n";
            ++i;
        } else if (i == ref.size() || zek[j].name < ref[i].name) {
            d << "  only zek-lha has " << zek[j].name << " (" << zek[j].size << ")\n";
            ++j;
        } else {
            // Both sides advance here, whatever the comparison below finds.
            const Member& r = ref[i++];
            const Member& z = zek[j++];
            // At most one line for each pair, the first that applies: the size, then the
            // extraction, then the bytes. A refused member has no bytes, so testing it before them
            // names the real cause.
            if (z.size != r.size)
                d << "  " << r.name << ": listed as " << z.size << " bytes, " << r.size << " in fact\n";
            else if (!z.extracted)
                d << "  " << r.name << ": not extracted\n";
            else if (z.bytes != r.bytes)
                d << "  " << r.name << ": other bytes\n";
        }
    }
    return d.str();
}

// `container` is the name the container lists give: the path below the archives folder for lhasa's
// samples, the bare file name without ".uu" and ".Z" for libarchive's. An entry spelled otherwise
// matches nothing.
struct Known {
    const char* container;
    const char* reason;
};

// Containers where zek-lha and the reference still differ, and why that is
// right (or what is missing).
// Reasons shared by several containers.
const std::vector<Known> KNOWN = {
    {"maclha_224/l1_lh0.lzh", "MacLHA members: zek-lha lists the MacBinary form (data and resource fork, 128-byte header) that the archive stores, lhasa the data fork alone"},
    {"maclha_224/l1_lh1.lzh", "MacLHA members: zek-lha lists the MacBinary form (data and resource fork, 128-byte header) that the archive stores, lhasa the data fork alone"},
    {"maclha_224/l1_lh5.lzh", "MacLHA members: zek-lha lists the MacBinary form (data and resource fork, 128-byte header) that the archive stores, lhasa the data fork alone"},
    {"maclha_224/l2_lh0.lzh", "MacLHA members: zek-lha lists the MacBinary form (data and resource fork, 128-byte header) that the archive stores, lhasa the data fork alone"},
    {"maclha_224/l2_lh1.lzh", "MacLHA members: zek-lha lists the MacBinary form (data and resource fork, 128-byte header) that the archive stores, lhasa the data fork alone"},
    {"maclha_224/l2_lh5.lzh", "MacLHA members: zek-lha lists the MacBinary form (data and resource fork, 128-byte header) that the archive stores, lhasa the data fork alone"},
    {"maclha_224/l1_full_subdir.lzh", "MacLHA members: zek-lha lists the MacBinary form (data and resource fork, 128-byte header) that the archive stores, lhasa the data fork alone"},
    {"maclha_224/l1_subdir.lzh", "MacLHA members: zek-lha lists the MacBinary form (data and resource fork, 128-byte header) that the archive stores, lhasa the data fork alone"},
    {"maclha_224/l2_full_subdir.lzh", "MacLHA members: zek-lha lists the MacBinary form (data and resource fork, 128-byte header) that the archive stores, lhasa the data fork alone"},
    {"maclha_224/l2_subdir.lzh", "MacLHA members: zek-lha lists the MacBinary form (data and resource fork, 128-byte header) that the archive stores, lhasa the data fork alone"},
    {"lha_osk_201/h0_subdir.lzh", "level 0 directory entries without a name (LHa for OS-9 and Unix): the installed lhasa refuses them and writes nothing; zek-lha passes over them and lists the member after them, as the corpus's own stored listing (output/...-l.txt) does"},
    {"lha_unix114i/h0_subdir.lzh", "level 0 directory entries without a name (LHa for OS-9 and Unix): the installed lhasa refuses them and writes nothing; zek-lha passes over them and lists the member after them, as the corpus's own stored listing (output/...-l.txt) does"},
    {"regression/dotdot.lzh", "a '..' folder: lhasa drops it, zek-lha keeps it visible as '__', so no part of a member's path ever climbs"},
    {"regression/symlink2.lzh", "a symbolic link member: lhasa makes the link (and writes through it), zek-lha lists only files and writes no link"},
    {"regression/symlink3.lzh", "a symbolic link member: lhasa makes the link (and writes through it), zek-lha lists only files and writes no link"},
    {"regression/truncated.lzh", "a cut archive: zek-lha lists the member's stored size and refuses it, lhasa writes what it could decode"},
    {"test_read_format_zip_7z_lzma.zip", "methods unzip 6.0 lacks (LZMA, PPMd, XZ, Zstandard): unzip writes nothing, zek-lha extracts them"},
    {"test_read_format_zip_lzma.zipx", "methods unzip 6.0 lacks (LZMA, PPMd, XZ, Zstandard): unzip writes nothing, zek-lha extracts them"},
    {"test_read_format_zip_lzma_multi.zipx", "methods unzip 6.0 lacks (LZMA, PPMd, XZ, Zstandard): unzip writes nothing, zek-lha extracts them"},
    {"test_read_format_zip_lzma_stream_end.zipx", "methods unzip 6.0 lacks (LZMA, PPMd, XZ, Zstandard): unzip writes nothing, zek-lha extracts them"},
    {"test_read_format_zip_ppmd8.zipx", "methods unzip 6.0 lacks (LZMA, PPMd, XZ, Zstandard): unzip writes nothing, zek-lha extracts them"},
    {"test_read_format_zip_ppmd8_multi.zipx", "methods unzip 6.0 lacks (LZMA, PPMd, XZ, Zstandard): unzip writes nothing, zek-lha extracts them"},
    {"test_read_format_zip_xz_multi.zipx", "methods unzip 6.0 lacks (LZMA, PPMd, XZ, Zstandard): unzip writes nothing, zek-lha extracts them"},
    {"test_read_format_zip_zstd.zipx", "methods unzip 6.0 lacks (LZMA, PPMd, XZ, Zstandard): unzip writes nothing, zek-lha extracts them"},
    {"test_read_format_zip_zstd_multi.zipx", "methods unzip 6.0 lacks (LZMA, PPMd, XZ, Zstandard): unzip writes nothing, zek-lha extracts them"},
    {"test_read_format_zip_encryption_data.zip", "encrypted members: unzip gets no password and writes nothing; zek-lha lists them and refuses to extract them"},
    {"test_read_format_zip_encryption_partially.zip", "encrypted members: unzip gets no password and writes nothing; zek-lha lists them and refuses to extract them"},
    {"test_read_format_zip_traditional_encryption_data.zip", "encrypted members: unzip gets no password and writes nothing; zek-lha lists them and refuses to extract them"},
    {"test_read_format_zip_winzip_aes128.zip", "encrypted members: unzip gets no password and writes nothing; zek-lha lists them and refuses to extract them"},
    {"test_read_format_zip_winzip_aes256.zip", "encrypted members: unzip gets no password and writes nothing; zek-lha lists them and refuses to extract them"},
    {"test_read_format_zip_winzip_aes256_large.zip", "encrypted members: unzip gets no password and writes nothing; zek-lha lists them and refuses to extract them"},
    {"test_read_format_zip_winzip_aes256_stored.zip", "encrypted members: unzip gets no password and writes nothing; zek-lha lists them and refuses to extract them"},
    {"test_read_format_zip_7075_utf8_paths.zip", "names in UTF-8 with characters CP932 lacks: the comparison takes the reference's name in UTF-8, zek-lha lists the stored bytes"},
    {"test_read_format_zip.zip", "a member whose stored CRC does not match its data (file2): unzip writes it and reports the error, zek-lha refuses it"},
    {"test_read_format_zip_bz2_hang.zip", "a malformed ZIP whose central directory cannot be read: unzip refuses it, zek-lha reads it front to back and lists what it finds there"},
    {"test_read_format_zip_extra_padding.zip", "no end record: unzip refuses it, zek-lha reads it front to back"},
    {"test_read_format_zip_malformed1.zip", "a malformed ZIP whose central directory cannot be read: unzip refuses it, zek-lha reads it front to back and lists what it finds there"},
    {"test_read_format_zip_msdos.zip", "folders marked only by their MS-DOS attribute (no trailing '/'): libarchive takes them as folders, unzip writes them as empty files"},
    {"test_read_format_7zip_encryption.7z", "encrypted members: the reference gets no password and stops at the first; zek-lha lists them all and refuses the encrypted ones"},
    {"test_read_format_7zip_encryption_partially.7z", "encrypted members: the reference gets no password and stops at the first; zek-lha lists them all and refuses the encrypted ones"},
    {"test_read_format_rar_encryption_data.rar", "encrypted members: the reference gets no password and stops at the first; zek-lha lists them all and refuses the encrypted ones"},
    {"test_read_format_rar_encryption_partially.rar", "encrypted members: the reference gets no password and stops at the first; zek-lha lists them all and refuses the encrypted ones"},
    {"test_read_format_cpio_svr4_bzip2_rpm.rpm", "an RPM package (a cpio archive behind the package's own header): not a kind zek searches"},
    {"test_read_format_cpio_svr4_gzip_rpm.rpm", "an RPM package (a cpio archive behind the package's own header): not a kind zek searches"},
    {"test_read_format_rar_sfx.exe", "a RAR self-extractor: zek looks for LZH and ZIP archives behind a program's stub, not RAR"},
    {"test_read_format_rar5_sfx.exe", "a RAR self-extractor: zek looks for LZH and ZIP archives behind a program's stub, not RAR"},
    {"test_read_format_gtar_sparse_skip_entry.tar", "a member that declares 10 GiB: past the test's 128 MiB bound for every reader"},
    {"test_read_format_rar_ppmd_lzss_conversion.rar", "a member of 241,647,978 bytes: past the test's 128 MiB bound for every reader"},
    {"test_read_format_rar_multivolume.part0001.rar", "one part of a multi-volume RAR: its members continue in the other parts, and each reader makes what it can of one part alone"},
    {"test_read_format_rar_multivolume.part0002.rar", "one part of a multi-volume RAR: its members continue in the other parts, and each reader makes what it can of one part alone"},
    {"test_read_format_rar_multivolume.part0003.rar", "one part of a multi-volume RAR: its members continue in the other parts, and each reader makes what it can of one part alone"},
    {"test_read_format_rar_multivolume.part0004.rar", "one part of a multi-volume RAR: its members continue in the other parts, and each reader makes what it can of one part alone"},
    {"test_read_format_rar5_multiarchive.part01.rar", "one part of a multi-volume RAR: its members continue in the other parts, and each reader makes what it can of one part alone"},
    {"test_read_format_rar5_multiarchive.part03.rar", "one part of a multi-volume RAR: its members continue in the other parts, and each reader makes what it can of one part alone"},
    {"test_read_format_rar5_multiarchive_solid.part01.rar", "one part of a multi-volume RAR: its members continue in the other parts, and each reader makes what it can of one part alone"},
    {"test_read_format_rar_multi_lzss_blocks.rar", "the library's RAR reader finds a CRC error in it (bsdtar too, which leaves the bytes it decoded); zek-lha refuses a member that fails its check"},
    {"test_read_format_rar_invalid1.rar", "a damaged RAR: the reference writes an empty file, zek-lha lists the member and refuses it"},
    {"test_read_format_rar5_bad_window_sz_in_mltarc_file.rar", "a damaged RAR5 (a fuzzer's find): the reference loops until the test's time bound; zek-lha lists what it reads and refuses the rest"},
    {"test_read_format_rar5_decode_number_out_of_bounds_read.rar", "a damaged RAR5 (a fuzzer's find): the reference writes 32 bytes of a damaged member, zek-lha refuses it"},
    {"test_read_format_iso_zisofs.iso", "zisofs-compressed files: the library hands over fewer bytes than the size it declares, and zek-lha refuses a member whose length does not match"},
};

// Returns a pointer into KNOWN, which lives as long as the program, or null when the container is
// expected to agree.
const Known* knownDifference(const std::string& container)
{
    // The names must match in full, case included, and the first entry wins.
    for (const Known& k : KNOWN)
        if (container == k.container) return &k;
    return nullptr;
}

class CorpusTest : public TempDirTest {
protected:
    CorpusTest() : TempDirTest("zekcorpus") {}

    // The reference reader's files from `archive`, unpacked by `command`
    // (which gets the archive's path) in an empty directory.
    std::vector<Member> referenceMembers(const std::string& command)
    {
        std::string dir = root + "/ref";
        // Files of the container before would count as members of this one if the folder were not
        // emptied.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // With no input to read, a reader that asks for a password or a confirmation meets the end
        // of file instead of waiting. The exit status is left out on purpose of the result:
        // whatever was written before a failure counts as what the reference extracts.
        run(dir, command + " </dev/null >/dev/null 2>&1");
        return treeMembers(dir);
    }

    // Compares every container of `containers` (relative name, path) with
    // the reference `readerFor` names; a difference must be a known one,
    // and a known one must still be there.
    void compareAll(const std::vector<std::pair<std::string, std::string>>& containers,
                    const std::function<std::string(const std::string&)>& readerFor)
    {
        // Without this a wrong prefix or an empty corpus would pass, having compared nothing. It
        // leaves only compareAll(), which must return void for it.
        ASSERT_FALSE(containers.empty());
        for (const auto& [name, path] : containers) {
            SCOPED_TRACE(name);
            // Both sides work below `root` in folders of their own: "ref" for the reference, "e"
            // and the file "err" for zek-lha.
            std::vector<Member> ref = referenceMembers(readerFor(path));
            Listing listing;
            std::vector<Member> zek = zekLhaMembers(path, root, &listing);
            std::string d = differences(ref, zek);
            const Known* known = knownDifference(name);
            if (known) {
                // Keeps the list of differences current: an entry that has stopped being true
                // fails the test. Only the presence of a difference is checked, not that it is
                // still the one the reason describes.
                EXPECT_FALSE(d.empty()) << name << " now reads as the reference does: drop it from KNOWN";
                // ZEK_SHOW_KNOWN=1 shows what a known difference is now.
                if (getenv("ZEK_SHOW_KNOWN")) std::cerr << "KNOWN " << name << " (" << known->reason << ")\n" << d;
            } else {
                // EXPECT, not ASSERT, so one differing container does not hide those after it.
                EXPECT_TRUE(d.empty()) << "DIFFERS " << name << " (zek-lha said: " << listing.err << ")\n" << d;
            }
        }
    }
};

std::vector<std::pair<std::string, std::string>> lhasaContainers()
{
    std::vector<std::pair<std::string, std::string>> out;
    // Unlike the walk in treeMembers() this one throws if the folder is absent, so callers check
    // fetched() first.
    for (const auto& e : fs::recursive_directory_iterator(lhasaCorpus())) {
        if (!e.is_regular_file() || e.path().filename() == "README") continue;
        // The folder stays part of the name because file names recur between archivers:
        // h0_subdir.lzh is found under both lha_osk_201 and lha_unix114i.
        out.emplace_back(fs::relative(e.path(), lhasaCorpus()).string(), e.path().string());
    }
    // The file system promises no order; sorting makes each run go through the containers alike.
    std::sort(out.begin(), out.end());
    return out;
}

// libarchive's samples of `kinds` ("lha", "zip", ...), decoded into `dir`;
// compressed ones (.Z) unpacked too.
std::vector<std::pair<std::string, std::string>> libarchiveSamples(const std::string& dir,
                                                                   const std::vector<std::string>& prefixes)
{
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& e : fs::directory_iterator(libarchiveTests())) {
        std::string name = e.path().filename().string();
        // Four characters at least, so that something remains once ".uu" is cut off.
        if (name.size() < 4 || name.substr(name.size() - 3) != ".uu") continue;
        bool wanted = false;
        // rfind() with position 0 can match only at the start, which makes it a test for the
        // prefix.
        for (const std::string& p : prefixes) wanted = wanted || name.rfind(p, 0) == 0;
        if (!wanted) continue;
        name.resize(name.size() - 3);
        std::string path = dir + "/" + name;
        // Writes into `dir`, which the callers create beforehand.
        writeBytes(path, uudecode(readHostFile(e.path().string())));
        if (name.size() > 2 && name.substr(name.size() - 2) == ".Z") {
            std::string plain = path.substr(0, path.size() - 2);
            // gzip also reads the .Z format. A sample it cannot unpack is left out of the list, so
            // it is not compared at all.
            if (runShell("gzip -dc " + shellQuote(path) + " >" + shellQuote(plain)) != 0) continue;
            fs::remove(path);
            path = plain;
            // The name loses ".Z" along with the path, so that KNOWN and the extension test of the
            // pipe mode search see the kind of the container inside.
            name.resize(name.size() - 2);
        }
        out.emplace_back(name, path);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// The count '$' is 4, so the second group supplies one byte: '"' is 2 and '@' is 32, and 2 << 2 |
// 32 >> 4 is 10, the line feed. The lone backquote after it is a line of length 0.
TEST(CorpusDecoding, UuencodedSamplesDecodeToTheirBytes)
{
    // "Cat" and a line feed, as uuencode writes it.
    EXPECT_EQ(uudecode("begin 644 cat.txt\n$0V%T\"@``\n`\nend\n"), "Cat\n");
}

TEST_F(CorpusTest, LhasaArchivesReadAsLhasaReadsThem)
{
    // A package that is not there skips the test instead of failing it, so the suite still runs
    // without the samples.
    if (!fetched("lhasa")) GTEST_SKIP() << "liblhasa's source package could not be fetched (scripts/prepare.sh test)";
    // The letters after `x` keep lhasa quiet and let it overwrite without asking.
    compareAll(lhasaContainers(), [](const std::string& path) { return "lhasa xqf " + shellQuote(path); });
}

// Level 0 directory entries without a name are well formed: the archives
// list and extract as the corpus's stored listings say, with no word of
// damage.
TEST_F(CorpusTest, NamelessLevelZeroDirectoriesAreNoDamage)
{
    if (!fetched("lhasa")) GTEST_SKIP() << "liblhasa's source package could not be fetched (scripts/prepare.sh test)";
    // Both archives are in KNOWN, where compareAll() is content with any difference at all. Here
    // the exact result is pinned down instead: one member, its name, its size and no message.
    for (const char* name : {"lha_osk_201/h0_subdir.lzh", "lha_unix114i/h0_subdir.lzh"}) {
        SCOPED_TRACE(name);
        const std::string path = lhasaCorpus() + "/" + name;
        const std::string stored = readHostFile(BUILD_DIR + "/lhasa-source/test/output/" + name + "-l.txt");
        if (!stored.empty()) {   // the package's version stores it
            EXPECT_NE(stored.find("      12 100.0% Jan  1  2010 hello.txt"), std::string::npos) << stored;
        }
        Listing listing;
        std::vector<Member> zek = zekLhaMembers(path, root, &listing);
        EXPECT_EQ(listing.err, "");
        // Must be an ASSERT, since the lines below index the first member.
        ASSERT_EQ(zek.size(), 1u);
        // In capitals because key() raises the listed name.
        EXPECT_EQ(zek[0].name, "HELLO.TXT");
        EXPECT_EQ(zek[0].size, 12u);
        EXPECT_TRUE(zek[0].extracted);
        EXPECT_EQ(zek[0].bytes.size(), 12u);
    }
}

// A -lh7- member that fails its check may be LHark's own -lh7-, which no
// header field tells apart: the message says so, where other methods' say
// only the damage.
TEST_F(CorpusTest, AFailingLh7MemberIsNotCalledDamagedAlone)
{
    if (!fetched("lhasa")) GTEST_SKIP() << "liblhasa's source package could not be fetched (scripts/prepare.sh test)";
    struct Case {
        const char* sample;
        bool lh7;
    };
    // The -lh5- sample is the counterpart: it shows that the remark on LHark is tied to the method
    // and is not added to every failure.
    for (const Case& c : {Case{"lha_unix114i/h0_lh7.lzh", true}, Case{"lha_unix114i/h0_lh5.lzh", false}}) {
        SCOPED_TRACE(c.sample);
        std::string bytes = readHostFile(lhasaCorpus() + "/" + c.sample);
        // Stops at a missing or tiny sample before its bytes are indexed.
        ASSERT_GT(bytes.size(), 200u);
        // The first byte counts the header without its first two bytes. If it is 34, the data
        // starts at 36 and the byte changed below is the one at 76.
        size_t data = static_cast<unsigned char>(bytes[0]) + 2;   // a level 0 header's length
        // XOR with a value other than zero changes the byte whatever it was. Only compressed data
        // is touched, so the header still lists the member and the failure comes at extraction.
        bytes[data + 40] = static_cast<char>(bytes[data + 40] ^ 0x55);
        writeBytes(root + "/BAD.LZH", bytes);
        Listing listing = zekLhaListing(root + "/BAD.LZH", root);
        ASSERT_EQ(listing.members.size(), 1u);
        int status = 0;
        // The messages are joined to the output here because their wording is what is being
        // tested. The archive's bare name is enough, as run() starts in `root`.
        std::string out = run(root, shellQuote(ZEK_LHA_BINARY) + " e BAD.LZH " + listing.members[0].first + " 2>&1",
                              &status);
        EXPECT_NE(status, 0);
        // Compares two truths, so it fails both when the remark is absent for -lh7- and when it
        // appears for -lh5-.
        EXPECT_EQ(out.find("LHark") != std::string::npos, c.lh7) << out;
        EXPECT_TRUE(out.find("CRC error") != std::string::npos || out.find("damaged") != std::string::npos) << out;
        // Clears away anything the failed extraction may have left under that name before the next
        // case runs in the same folder.
        fs::remove(root + "/" + listing.members[0].first);
    }
}

TEST_F(CorpusTest, LibarchiveLzhSamplesReadAsLhasaReadsThem)
{
    if (!fetched("libarchive")) GTEST_SKIP() << "libarchive's source package could not be fetched (scripts/prepare.sh test)";
    fs::create_directories(root + "/samples");
    // Uses the same reference reader as the test over lhasa's own archives, but on samples
    // gathered by another project.
    compareAll(libarchiveSamples(root + "/samples", {"test_read_format_lha"}),
               [](const std::string& path) { return "lhasa xqf " + shellQuote(path); });
}

TEST_F(CorpusTest, LibarchiveZipSamplesReadAsUnzipReadsThem)
{
    if (!fetched("libarchive")) GTEST_SKIP() << "libarchive's source package could not be fetched (scripts/prepare.sh test)";
    fs::create_directories(root + "/samples");
    // `-o` overwrites without asking, so members that share a name cannot stop unzip at a
    // question.
    compareAll(libarchiveSamples(root + "/samples", {"test_read_format_zip", "test_compat_zip"}),
               [](const std::string& path) { return "unzip -qq -o " + shellQuote(path); });
}

TEST_F(CorpusTest, LibarchiveIsoSamplesReadAsBsdtarReadsThem)
{
    if (!fetched("libarchive")) GTEST_SKIP() << "libarchive's source package could not be fetched (scripts/prepare.sh test)";
    fs::create_directories(root + "/samples");
    compareAll(libarchiveSamples(root + "/samples", {"test_read_format_iso"}),
               [](const std::string& path) { return "bsdtar -xf " + shellQuote(path); });
}

// The other kinds libarchive reads (RAR 4 and 5, 7-Zip, CAB, tar, cpio):
// real archives of their own makers, against the library's own reader.
TEST_F(CorpusTest, LibarchiveOtherSamplesReadAsBsdtarReadsThem)
{
    if (!fetched("libarchive")) GTEST_SKIP() << "libarchive's source package could not be fetched (scripts/prepare.sh test)";
    fs::create_directories(root + "/samples");
    // The prefixes match only from the start of a name, so "gtar" and "ustar" samples need entries
    // of their own; "test_read_format_tar" does not take them in.
    compareAll(libarchiveSamples(root + "/samples",
                                 {"test_read_format_rar", "test_read_format_7zip", "test_read_format_cab",
                                  "test_read_format_tar", "test_read_format_gtar", "test_read_format_ustar",
                                  "test_read_format_cpio"}),
               [](const std::string& path) { return "bsdtar -xf " + shellQuote(path); });
}

namespace {

bool utf8Valid(const std::string& text)
{
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    // Room enough for any input, as UTF-16 needs at most two bytes for each byte of UTF-8. A
    // failure below therefore comes from the text and not from a full buffer. The converted text
    // itself is thrown away.
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size(), outLeft = out.size();
    char* to = out.data();
    // A sequence cut off at the end of the text counts as invalid too, since iconv reports it as
    // an error.
    bool ok = iconv(cd, &in, &inLeft, &to, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    return ok;
}

// A member name as pipe mode prints it: CP932 in the host charset, but a
// name in UTF-8 with characters CP932 lacks as its own bytes.
std::string toUtf8(const std::string& cp932)
{
    // A name in plain ASCII has no such doubt about its charset and skips the test below. The cast
    // is needed where char is signed, as such bytes would be negative.
    bool high = std::any_of(cp932.begin(), cp932.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    // toCp932() returns its input unchanged when it fails, which happens both for text that is not
    // UTF-8 and for UTF-8 with characters CP932 lacks. utf8Valid() tells the two apart: only the
    // second is returned as it stands.
    if (high && toCp932(cp932) == cp932 && utf8Valid(cp932)) return cp932;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return cp932;
    // Three bytes for each input byte covers the worst case, a half-width katakana: one byte in
    // CP932 (0xB1), three in UTF-8.
    std::string out(cp932.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(cp932.data());
    size_t inLeft = cp932.size(), outLeft = out.size();
    char* to = out.data();
    size_t r = iconv(cd, &in, &inLeft, &to, &outLeft);
    iconv_close(cd);
    // Bytes that are no CP932 text come back as they are.
    if (r == static_cast<size_t>(-1)) return cp932;
    out.resize(out.size() - outLeft);
    return out;
}

// Built on ZekTest instead of TempDirTest because it runs zek itself: it needs the folder that
// stands for drive C: and runPiped().
class CorpusSearchTest : public ZekTest {};

}  // namespace

// zek itself, in pipe mode, over the corpora: every container is found and
// searched inside, and gives the members zek-lha lists for it (which the
// tests above compare with the libraries' readers).
TEST_F(CorpusSearchTest, PipeModeFindsEveryMemberZekLhaLists)
{
    // Needs both packages, since the containers of both go into one search.
    if (!fetched("lhasa") || !fetched("libarchive"))
        GTEST_SKIP() << "liblhasa's or libarchive's source package could not be fetched (scripts/prepare.sh test)";
    // The search below names this folder as C:\CORPUS, while the lines it prints carry the host
    // path, which is why `expected` is built from `corpus`.
    std::string corpus = cDir + "/CORPUS";
    // The decoded samples stay outside the searched folder; only those chosen below are copied
    // into it.
    fs::create_directories(root + "/samples");
    fs::create_directories(corpus);
    std::vector<std::pair<std::string, std::string>> containers = lhasaContainers();
    for (const auto& s : libarchiveSamples(root + "/samples", {"test_read_format_lha", "test_read_format_zip",
                                                               "test_compat_zip", "test_read_format_iso",
                                                               "test_read_format_rar", "test_read_format_7zip",
                                                               "test_read_format_cab", "test_read_format_tar",
                                                               "test_read_format_cpio"}))
        containers.push_back(s);
    // Containers whose pipe lines differ from the listing, and why.
    const std::map<std::string, std::string> differ = {
        {"test_read_format_zip_filename_cp866.zip",
         "names whose bytes are no CP932 text: the pipe shows what converts and '?' for the rest"},
        {"test_read_format_cpio_filename_cp866.cpio",
         "names whose bytes are no CP932 text: the pipe shows what converts and '?' for the rest"},
        {"test_read_format_cpio_filename_eucjp.cpio",
         "names whose bytes are no CP932 text: the pipe shows what converts and '?' for the rest"},
        {"test_read_format_rar5_bad_window_sz_in_mltarc_file.rar",
         "a damaged RAR5 whose member name is no CP932 text: the pipe shows '?' for it"},
    };
    std::vector<std::string> expected;
    for (const auto& [name, path] : containers) {
        // Skipped before the copy, so such a container is neither expected nor found.
        if (differ.count(name)) continue;
        std::string flat = name;
        // Puts all containers into one folder without clashes: lha_unix114i/h0_subdir.lzh becomes
        // lha_unix114i-h0_subdir.lzh and stays distinct from the one of lha_osk_201.
        std::replace(flat.begin(), flat.end(), '/', '-');
        // For a name without a dot find_last_of() gives npos, and npos + 1 is 0, so the whole name
        // is taken as the extension and matches no kind.
        std::string ext = flat.substr(flat.find_last_of('.') + 1);
        static const std::set<std::string> kinds = {"lzh", "zip", "iso", "rar", "7z", "cab", "tar", "cpio"};
        // Samples with other endings, such as .zipx, .exe or .rpm, are not copied and so play no
        // part in the comparison.
        if (!kinds.count(ext)) continue;
        fs::copy_file(path, corpus + "/" + flat);
        // The container is expected as a line of its own, ahead of its members, which follow it
        // after a '>'. One that lists no members must still be found.
        expected.push_back(corpus + "/" + flat);
        // The listing is a temporary, but binding the loop to its member keeps it alive until the
        // loop ends. The names are used as listed, without key(), so case and replaced characters
        // must agree exactly.
        for (const auto& member : zekLhaListing(path, root).members)
            expected.push_back(corpus + "/" + flat + ">" + toUtf8(member.first));
    }
    Piped r = runPiped(cDir, "/SL 'C:\\CORPUS' '*.*'", "", root + "/stderr");
    std::vector<std::string> found = sorted(lines(r.out));
    // set_difference() needs both sides in the same order.
    expected = sorted(expected);
    std::vector<std::string> missing, extra;
    // Repeated lines are counted: a member listed twice but printed once is reported as missing
    // once.
    std::set_difference(expected.begin(), expected.end(), found.begin(), found.end(), std::back_inserter(missing));
    std::set_difference(found.begin(), found.end(), expected.begin(), expected.end(), std::back_inserter(extra));
    // Gathers every deviation into one text, so a single failure shows them all together with what
    // zek wrote to standard error.
    std::string said;
    for (const std::string& m : missing) said += "  not found: " + m + "\n";
    for (const std::string& e : extra) said += "  found, not listed: " + e + "\n";
    EXPECT_EQ(said, "") << r.err;
}
