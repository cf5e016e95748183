// zek-lha's one interface to every kind of container. A reader (LZH through
// liblhasa, ISO 9660 and ZIP through libarchive, FAT disk images through our
// own code) bids on the head of a file, opens it, hands over its members one
// by one and writes the data of the member it last handed over; listing and
// extraction are written once over it (list.cpp, extract.cpp), and the table
// of readers (reader_table.cpp) reads the head once and asks each to bid.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

// The container's file: its descriptor, its size and its first bytes (all
// of a small file), read once when it is opened and shared by the readers.
struct ContainerFile {
    int fd = -1;
    uint64_t size = 0;
    std::string bytes;   // bytes [0, bytes.size()) of the file
    std::string name;    // its path as given (a compressed file's member is named after it)
    // A CD image's data track seen as the user data of its sectors: with
    // `sectorBytes` set, byte `at` of this file is byte at % 2048 of the
    // user data of sector at / 2048, which fd holds at trackStart +
    // sector * sectorBytes + userOffset; `size` and `bytes` count user data.
    uint64_t trackStart = 0;
    uint32_t sectorBytes = 0, userOffset = 0;
    // The bytes its members lie in when another file holds them (a cue
    // sheet's track file), for the bound on how many it can hold.
    uint64_t memberBytes = 0;
    bool lateLook = false;   // a bid may take its costlier look (see BID_LATER)
};

// One member. Its name is a single stored name component, bytes as the
// container holds them (CP932): a '/' or '\\' there is part of the name, not
// a separator (safeMemberName makes it '_'). The folders it lies in are
// separate components, outermost first.
struct Member {
    std::string name;
    std::vector<std::string> folders;
    uint64_t size = 0;        // bytes of data
    // The container does not say (a compressed file's one member): size is
    // 0, and only the write tells.
    bool sizeUnknown = false;
    uint64_t packed = 0;      // bytes the container stores for it
    std::string stamp;        // the listing's date and time
    time_t mtime = 0;         // for the extracted file; 0 when unknown
    std::string method;       // "-lh5-", "-f12-", "-iso-", ...
    // Its data is kept as it is and copied by our own code (no decoder or
    // library runs to write it), so zek may extract it in its own process.
    bool stored = false;
};

// How surely a head is a reader's kind.
enum Bid {
    BID_NONE,       // not this kind
    BID_FALLBACK,   // tried last, for a file no other reader takes
    BID_MAYBE,      // only opening it tells (a disk image without a header)
    BID_SURE,       // the kind's signature
    // Not its signature, but a costlier look than the head may find the kind
    // (a ZIP's end record in its last 64 KiB): the bid is asked again, with
    // ContainerFile::lateLook set, when its turn comes among the MAYBE bids.
    BID_LATER,
};

struct Reader {
    const char* kind;                      // "LZH archive", "ZIP archive", ...
    const char* const* extensions;         // what files of this kind are named
    const char* mismatch;                  // said of a file so named that holds none
    int format;                            // passed to open: which of a reader's kinds
    // zek may run it in its own process: our own code, or liblhasa's header
    // parsing; not libarchive, which reads hostile data in ways we cannot bound.
    bool inProcess;
    Bid (*bid)(const ContainerFile* head);
    // The reader's own state for the open container, or null when the file
    // is not of its kind after all. What is wrong with a container of its
    // kind goes to *damage (the container still opens).
    void* (*open)(ContainerFile* file, int format, std::string* damage);
    // The next member, or false at the end; *damage tells an end that was
    // not clean.
    bool (*next)(void* state, Member* m, std::string* damage);
    // Writes the data of the member `next` last gave into fd: an empty text,
    // or what went wrong (the written size and checksum are checked here).
    std::string (*write)(void* state, const Member& m, int fd);
    void (*close)(void* state);
};

// The readers zek-lha knows (reader_table.cpp).
extern const Reader LZH_READER, ZIP_READER, ISO_READER, DISK_IMAGE_READER, SFX_ZIP_READER, D88_SET_READER;
extern const Reader SEVENZIP_READER, RAR_READER, CAB_READER, TAR_READER, COMPRESSED_READER;
extern const Reader CUE_READER, CCD_READER, MDS_READER, NRG_READER;
extern const Reader ARJ_READER;

// What the ARJ reader says of an ARJ archive when the arj program that
// decodes its members is not installed: a file no reader takes, as far as a
// search goes (containerIsNone), with that line said.
extern const char ARJ_PROGRAM_MISSING[];

// The track file a CD image's descriptor (a cue sheet, CCD or MDS) at
// `path` names, when that is a plain name; else empty. Extracting the
// descriptor from an archive writes that member beside it too.
std::string cdTrackFileOf(const char* path);

// An open container.
struct Container {
    ContainerFile file;
    const Reader* reader = nullptr;   // null: no reader takes it (damage says so)
    void* state = nullptr;
    std::string damage;               // what is wrong with it; empty when nothing
    uint64_t members = 0;             // handed over so far
    bool ended = false;               // no more members (the end, or damage)
    bool leftToChild = false;         // its reader is not for zek's own process (see containerOpen)
};

// Opens `path` and hands it to the reader that takes it. False, with the
// reason in *why, when the file cannot be read at all (missing, not a
// regular file); true otherwise, also for a file no reader takes (then
// c->reader is null and c->damage says what it is not).
// With `inProcessOnly`, a file whose reader is not for zek's own process
// is left unread, as one no reader takes, and c->leftToChild is set.
bool containerOpen(Container* c, const char* path, std::string* why, bool inProcessOnly = false);
// The next member, or false at the end. A container never has more members
// than its bytes could hold (nor over a million): past that, and when memory
// runs out, c->damage says so. Nothing here ends the process on an
// allocation failure.
bool containerNext(Container* c, Member* m);
// The file holds no container of any kind: no reader took it, or the one
// that did (the fallback) found none and says the reader's mismatch.
bool containerIsNone(const Container* c);
std::string containerWrite(Container* c, const Member& m, int fd);
void containerClose(Container* c);

// ---- For the readers: the container's bytes.

// Up to len bytes at `at`, fewer at the end of the file; -1 on a read error.
long containerFileReadSome(const ContainerFile* f, void* buf, size_t len, uint64_t at);
// Exactly len bytes at `at`; false when the file is shorter or unreadable.
bool containerFileRead(const ContainerFile* f, void* buf, size_t len, uint64_t at);
// Reads the head of a file whose fd, size and track fields are set.
void containerFileReadHead(ContainerFile* f);
// Holds the whole file in memory when it has at most `max` bytes (for the
// forms read in many small pieces); false leaves it as it was.
bool containerFileLoad(ContainerFile* f, uint64_t max);

// A stored path split at the bytes of `separators` (a '\\' there never as
// the trail byte of a Shift-JIS character): the last component is the name,
// the others the folders. For the readers whose containers store whole paths.
std::string splitStoredPath(const std::string& path, const char* separators, std::vector<std::string>* folders);

// Listing texts of DOS date and time fields and of a Unix time.
std::string dosStampText(unsigned date, unsigned time);
std::string unixStampText(time_t t);
time_t dosStampTime(unsigned date, unsigned time);

// Member data in pieces: writes all of buf, or the write error's text.
std::string writeMemberData(int fd, const void* buf, size_t len);
