// Disk, CD and ZIP images for the container tests, made with the Debian tools
// (mkfs.fat, mtools, xorriso, zip) and wrapped into the PC-98 image forms by
// the small writers here. Each maker returns false (and the test skips)
// when a tool is missing.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Member name (CP932) -> content.
using MemberMap = std::map<std::string, std::string>;

// 日本語.TXT, a name whose first byte is 0xE5 (kept as 0x05 in the
// directory), and ｶﾅ.TXT, in CP932.
extern const std::string SJIS_NIHONGO;
extern const std::string SJIS_E5_LEAD;
extern const std::string SJIS_KANA;

std::string shellQuote(const std::string& text);   // tmux.cpp
void writeBytes(const std::string& path, const std::string& data);
bool toolsAvailable(const std::vector<std::string>& tools);
// Gives the directory entry stored as `placeholder` (NAME.EXT) the
// Shift-JIS name, in a FAT image held in memory.
bool renameEntry(std::string* image, const std::string& placeholder, const std::string& name);
// Copies `content` into the FAT image at the DOS path (mtools).
bool copyInto(const std::string& image, const std::string& dir, const std::string& dosPath,
              const std::string& content);
// The moment every fixture tool runs at (1995-03-14 12:34:56 UTC), and a way
// to give every file and folder under `dir` that time before a tool packs it.
constexpr long FIXTURE_TIME = 795184496;
bool stampTree(const std::string& dir);

// A 1232 KiB PC-98 2HD floppy (1024-byte sectors, FAT12) with a volume
// label, a deleted file, a subdirectory two deep and Shift-JIS names. The
// raw image goes to `path`; *members says what it holds.
bool makeFloppy(const std::string& dir, const std::string& path, MemberMap* members,
                const std::vector<std::pair<std::string, std::string>>& extraFiles = {});
// A 1.44 MB IBM floppy (512-byte sectors).
bool makeIbmFloppy(const std::string& dir, const std::string& path, MemberMap* members);
// A FAT volume of `kib` KiB (FAT12 or FAT16, 512-byte sectors) with the files.
bool makeVolume(const std::string& dir, const std::string& path, int kib, int fatBits, const MemberMap& files);

// zek-lha (`binary`: another build of it) run in `dir` with `args`, in UTC
// and a UTF-8 locale; `prefix` is shell text put before the program (a limit,
// a redirection). Its output and its messages are kept apart.
struct LhaRun {
    int status;
    std::string out, err;
};
LhaRun runArchiver(const std::string& dir, const std::vector<std::string>& args, const std::string& prefix = "",
                   const std::string& binary = ZEK_LHA_BINARY);
// The UTF-8 form of a CP932 name, as zek-lha names the file it writes.
std::string utf8(const std::string& cp932);

// The PC-98 wrappers of a raw 2HD image.
std::string fdiForm(const std::string& raw);
std::string d88Form(const std::string& raw);   // sectors of each track in shuffled order
std::string nfdForm(const std::string& raw);   // NFD r0, likewise shuffled

// A hard disk of 8 heads x 17 sectors x 512 bytes holding the volumes behind a
// PC-98 partition table (from cylinder 1 on), in the HDI or NHD form, or raw
// with an IBM master boot record.
struct Geometry {
    uint32_t heads = 8, sectors = 17, sectorSize = 512;
};
std::string pc98Disk(const std::vector<std::string>& volumes, const Geometry& g = Geometry());
// A THD image of a disk of 8 heads x 33 sectors x 256 bytes.
std::string thdForm(const std::string& disk);
std::string hdiForm(const std::string& disk);
std::string nhdForm(const std::string& disk);
std::string mbrDisk(const std::vector<std::string>& volumes);

// ISO 9660 images: plain, with Joliet names, with Rock Ridge names.
bool makeIso(const std::string& dir, const std::string& path, const std::string& flags, MemberMap* members);
// Other CD image forms of an ISO 9660 image, by writers of our own from the
// public notes on each. Raw sectors (2352 bytes, or 2448 with 96 bytes of
// subchannel) of mode 1 or mode 2 form 1: sync, header, subheader, the
// user data, EDC and ECC.
std::string rawCdSectors(const std::string& iso, int mode, uint32_t sectorBytes = 2352);
// A CloneCD descriptor of one data track of `sectors` raw sectors, and
// optionally an audio track of `audioSectors` after it.
std::string ccdForm(uint64_t sectors, int mode, uint64_t audioSectors = 0);
// An Alcohol 120% descriptor (version 1.3) of one data track of `sectors`
// sectors of `sectorBytes` in the file `mdfName` ("*.mdf": beside it).
std::string mdsForm(uint64_t sectors, uint32_t sectorBytes, int mode, const std::string& mdfName = "*.mdf");
// A Nero image (version 2, "NER5") holding the ISO as one disc-at-once
// track of 2048-byte sectors behind a pregap of 150 sectors.
std::string nrgForm(const std::string& iso);
// A ZIP with Shift-JIS names, one in a subdirectory.
bool makeZip(const std::string& dir, const std::string& path, MemberMap* members);

// The member names as the search reads a listing (five lines skipped, up to
// a line beginning with '-', the name from the third byte to a blank; lines
// read whole).
std::vector<std::string> listedNames(const std::string& listing);
