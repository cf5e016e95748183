// CD images other than a plain ISO: a cue sheet (BIN/CUE), CloneCD's CCD,
// Alcohol's MDS and Nero's NRG. Each describes the disc's tracks; the first
// must hold data (a mixed-mode disc's audio tracks follow it), and the 2048
// bytes of user data of its sectors are the ISO 9660 image the ISO reader
// lists, read through ContainerFile's track fields. A cue sheet, CCD or MDS
// is the container and names (or implies) the track file beside it: only a
// plain name in the descriptor's own directory is opened, never a path.
#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/container_kinds.h"
#include "core/sjis.h"
#include "core/utf8.h"
#include "disk_image.h"
#include "host_io.h"
#include "member_name.h"
#include "reader.h"

namespace {

enum { FORMAT_CUE, FORMAT_CCD, FORMAT_MDS, FORMAT_NRG };
enum { MODE_UNKNOWN = 0, MODE_1 = 1, MODE_2 = 2, MODE_AUDIO = -1 };
constexpr uint32_t USER_BYTES = 2048;
constexpr uint32_t RAW_BYTES = 2352;
// A cue sheet or CCD longer than this is no descriptor.
constexpr uint64_t DESCRIPTOR_MAX = 64 * 1024;

// The first track as the descriptor gives it.
struct DataTrack {
    std::string file;          // the track file's name; empty: the descriptor itself holds it (NRG)
    uint64_t start = 0;        // where its first sector (index 1) lies in that file
    uint32_t sectorBytes = 0;  // 2048, 2336, 2352 or 2448 (2352 and 96 bytes of subchannel)
    int mode = MODE_UNKNOWN;
    uint64_t sectors = 0;      // 0: up to the end of the file
};

struct State {
    ContainerFile track;       // the data track's user data
    bool ownsFd = true;        // an NRG's track is the container's own file
    void* iso = nullptr;
};

uint32_t be16(const unsigned char* p) { return static_cast<uint32_t>(p[0] << 8 | p[1]); }
uint32_t be32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}
uint64_t be64(const unsigned char* p) { return static_cast<uint64_t>(be32(p)) << 32 | be32(p + 4); }
uint64_t le64(const unsigned char* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

bool startsIgnoringCase(const std::string& text, size_t at, const char* word)
{
    size_t n = strlen(word);
    return text.size() >= at + n && strncasecmp(text.data() + at, word, n) == 0;
}

// The lines of a descriptor's text, blanks before each dropped.
std::vector<std::string> textLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        size_t from = text.find_first_not_of(" \t", at);
        if (from != std::string::npos && from < end) lines.push_back(text.substr(from, end - from));
        at = end + 1;
    }
    return lines;
}

// A text file small enough to be a descriptor, all of it in the head.
bool descriptorText(const ContainerFile* f)
{
    return f->size <= DESCRIPTOR_MAX && f->bytes.size() == f->size && f->bytes.find('\0') == std::string::npos;
}

// ---- Bids.

// A cue sheet: text with a FILE line and a TRACK line.
Bid cueBid(const ContainerFile* f)
{
    if (!descriptorText(f)) return BID_NONE;
    bool file = false, track = false;
    for (const std::string& line : textLines(f->bytes)) {
        file = file || startsIgnoringCase(line, 0, "FILE ") || startsIgnoringCase(line, 0, "FILE\t");
        track = track || startsIgnoringCase(line, 0, "TRACK ") || startsIgnoringCase(line, 0, "TRACK\t");
    }
    return file && track ? BID_SURE : BID_NONE;
}

Bid ccdBid(const ContainerFile* f)
{
    if (!descriptorText(f)) return BID_NONE;
    std::vector<std::string> lines = textLines(f->bytes);
    return !lines.empty() && startsIgnoringCase(lines[0], 0, "[CloneCD]") ? BID_SURE : BID_NONE;
}

Bid mdsBid(const ContainerFile* f) { return f->bytes.compare(0, 16, "MEDIA DESCRIPTOR") == 0 ? BID_SURE : BID_NONE; }

// Nero's footer: "NER5" and the 64-bit offset of its chunks (version 2), or
// "NERO" and a 32-bit one, end the file.
bool nrgChunks(const ContainerFile* f, uint64_t* at, uint64_t* end, bool* v2)
{
    unsigned char tail[12];
    if (f->size < sizeof tail || !containerFileRead(f, tail, sizeof tail, f->size - sizeof tail)) return false;
    if (memcmp(tail, "NER5", 4) == 0) {
        *at = be64(tail + 4);
        *end = f->size - 12;
        *v2 = true;
    } else if (memcmp(tail + 4, "NERO", 4) == 0) {
        *at = be32(tail + 8);
        *end = f->size - 8;
        *v2 = false;
    } else {
        return false;
    }
    return *at <= *end;
}

Bid nrgBid(const ContainerFile* f)
{
    uint64_t at, end;
    bool v2;
    return nrgChunks(f, &at, &end, &v2) ? BID_SURE : BID_NONE;
}

// ---- The descriptors.

// A cue sheet's words: blanks separate them, quotes hold blanks in one.
std::vector<std::string> cueWords(const std::string& line)
{
    std::vector<std::string> words;
    for (size_t at = 0; at < line.size();) {
        if (line[at] == ' ' || line[at] == '\t') {
            ++at;
            continue;
        }
        size_t end;
        if (line[at] == '"') {
            end = line.find('"', at + 1);
            if (end == std::string::npos) end = line.size();
            words.push_back(line.substr(at + 1, end - at - 1));
            at = end + 1;
            continue;
        }
        end = line.find_first_of(" \t", at);
        if (end == std::string::npos) end = line.size();
        words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// mm:ss:ff, in frames (sectors) of 1/75 s.
bool cueFrames(const std::string& text, uint64_t* frames)
{
    unsigned m, s, f;
    char extra;
    if (sscanf(text.c_str(), "%u:%u:%u%c", &m, &s, &f, &extra) != 3 || m > 9999 || s > 59 || f > 74) return false;
    *frames = (static_cast<uint64_t>(m) * 60 + s) * 75 + f;
    return true;
}

struct TrackType {
    const char* name;
    uint32_t sectorBytes;
    int mode;
};
const TrackType CUE_TYPES[] = {
    {"MODE1/2048", 2048, MODE_1}, {"MODE1/2352", 2352, MODE_1}, {"MODE2/2048", 2048, MODE_2},
    {"MODE2/2324", 2324, MODE_2}, {"MODE2/2336", 2336, MODE_2}, {"MODE2/2352", 2352, MODE_2},
    {"CDI/2336", 2336, MODE_2},   {"CDI/2352", 2352, MODE_2},   {"AUDIO", 2352, MODE_AUDIO},
};

bool parseCue(const ContainerFile* f, DataTrack* t, std::string* damage)
{
    std::string file;
    int tracks = 0;            // TRACK lines so far
    bool haveStart = false, ended = false;
    uint64_t index1 = 0;
    for (const std::string& line : textLines(f->bytes)) {
        std::vector<std::string> w = cueWords(line);
        if (w.empty()) continue;
        const char* key = w[0].c_str();
        if (strcasecmp(key, "FILE") == 0 && w.size() >= 2) {
            if (tracks > 0) ended = true;   // the first track's file ends with it
            file = w[1];
        } else if (strcasecmp(key, "TRACK") == 0 && w.size() >= 3) {
            if (++tracks > 1) continue;
            if (file.empty()) {
                *damage = "the cue sheet names no file before its first track";
                return false;
            }
            const TrackType* type = nullptr;
            for (const TrackType& k : CUE_TYPES)
                if (strcasecmp(w[2].c_str(), k.name) == 0) type = &k;
            if (!type) {
                *damage = "the first track's type " + w[2] + " is not known";
                return false;
            }
            t->file = file;
            t->sectorBytes = type->sectorBytes;
            t->mode = type->mode;
        } else if (strcasecmp(key, "INDEX") == 0 && w.size() >= 3 && tracks > 0 && !ended) {
            uint64_t frames;
            if (!cueFrames(w[2], &frames)) {
                *damage = "an INDEX line's time " + w[2] + " cannot be read";
                return false;
            }
            if (tracks == 1 && atoi(w[1].c_str()) == 1 && !haveStart) {
                haveStart = true;
                index1 = frames;
            } else if (tracks == 2 && haveStart) {
                // The next track in the same file: the data track ends where it begins.
                if (frames <= index1) {
                    *damage = "the second track begins before the first";
                    return false;
                }
                t->sectors = frames - index1;
                ended = true;
            }
        }
    }
    if (tracks == 0 || !haveStart) {
        *damage = "the cue sheet gives no first track with an INDEX 01";
        return false;
    }
    t->start = index1 * t->sectorBytes;
    return true;
}

// The descriptor's file name with another extension (a CCD's image).
std::string siblingName(const ContainerFile* f, const char* extension)
{
    size_t slash = f->name.rfind('/');
    std::string base = f->name.substr(slash == std::string::npos ? 0 : slash + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) base.resize(dot);
    return base + extension;
}

bool parseCcd(const ContainerFile* f, DataTrack* t, std::string* damage)
{
    // [TRACK n] sections: MODE=, INDEX 0=, INDEX 1= (sectors from the start of the image).
    long first = -1, section = -1;
    long firstMode = -2, firstIndex1 = -1, nextStart = -1, nextTrack = -1;
    for (const std::string& line : textLines(f->bytes)) {
        if (line[0] == '[') {
            section = -1;
            long n;
            if (sscanf(line.c_str(), "[%*[Tt]%*[Rr]%*[Aa]%*[Cc]%*[Kk] %ld]", &n) == 1 && n > 0 && n < 100) {
                section = n;
                if (first < 0 || n < first) first = n;
            }
            continue;
        }
        if (section < 0) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        std::string key = line.substr(0, eq);
        while (!key.empty() && (key.back() == ' ' || key.back() == '\t')) key.pop_back();
        long value = strtol(line.c_str() + eq + 1, nullptr, 10);
        if (section == first && strcasecmp(key.c_str(), "MODE") == 0) firstMode = value;
        if (section == first && strcasecmp(key.c_str(), "INDEX 1") == 0) firstIndex1 = value;
        if (section != first && (strcasecmp(key.c_str(), "INDEX 0") == 0 || strcasecmp(key.c_str(), "INDEX 1") == 0) &&
            (nextTrack < 0 || section < nextTrack || (section == nextTrack && value < nextStart))) {
            nextTrack = section;
            nextStart = value;
        }
    }
    if (first < 0 || firstIndex1 < 0 || firstMode < -1) {
        *damage = "the CCD gives no first track with a MODE and an INDEX 1";
        return false;
    }
    t->file = siblingName(f, ".img");
    t->sectorBytes = RAW_BYTES;
    t->mode = firstMode == 0 ? MODE_AUDIO : firstMode == 1 ? MODE_1 : firstMode == 2 ? MODE_2 : MODE_UNKNOWN;
    t->start = static_cast<uint64_t>(firstIndex1) * RAW_BYTES;
    if (nextTrack > first && nextStart > firstIndex1) t->sectors = static_cast<uint64_t>(nextStart - firstIndex1);
    return true;
}

// An MDS name: ASCII or UTF-16 (little-endian) up to its NUL, made UTF-8.
std::string mdsName(const ContainerFile* f, uint64_t at, bool wide)
{
    std::string name;
    unsigned char b[2];
    for (int i = 0; i < 1024 && containerFileRead(f, b, wide ? 2 : 1, at); ++i, at += wide ? 2 : 1) {
        uint32_t c = wide ? le16(b) : b[0];
        if (c == 0) break;
        if (c < 0x80) {
            name += static_cast<char>(c);
        } else if (!wide) {
            name += static_cast<char>(c);   // the bytes as stored
        } else if (c < 0x800) {
            name += static_cast<char>(0xC0 | c >> 6);
            name += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            name += static_cast<char>(0xE0 | c >> 12);
            name += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            name += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return name;
}

bool parseMds(const ContainerFile* f, DataTrack* t, std::string* damage)
{
    *damage = "the MDS descriptor is damaged";
    unsigned char h[0x58];
    if (!containerFileRead(f, h, sizeof h, 0)) return false;
    if (h[16] != 1) {
        *damage = "an MDS of version " + std::to_string(h[16]) + " is not read (only version 1)";
        return false;
    }
    unsigned char session[24];
    if (le16(h + 20) == 0 || !containerFileRead(f, session, sizeof session, le32(h + 0x50))) return false;
    unsigned blocks = session[10];
    uint64_t blocksAt = le32(session + 20);
    unsigned char best[80] = {}, block[80];
    bool found = false;
    for (unsigned i = 0; i < blocks; ++i) {
        if (!containerFileRead(f, block, sizeof block, blocksAt + 80 * i)) return false;
        if (block[4] >= 1 && block[4] <= 99 && (!found || block[4] < best[4])) {
            memcpy(best, block, sizeof best);
            found = true;
        }
    }
    if (!found) return false;
    int mode = best[0] & 0x07;
    t->mode = mode == 1 ? MODE_AUDIO : mode == 2 ? MODE_1 : mode >= 3 && mode <= 4 ? MODE_2 : MODE_UNKNOWN;
    t->sectorBytes = le16(best + 16);
    t->start = le64(best + 40);
    unsigned char extra[8];
    if (le32(best + 12) != 0 && containerFileRead(f, extra, sizeof extra, le32(best + 12)))
        t->sectors = le32(extra + 4);   // its length in sectors
    unsigned char footer[16];
    if (le32(best + 48) == 0 || !containerFileRead(f, footer, sizeof footer, le32(best + 52))) return false;
    t->file = mdsName(f, le32(footer), le32(footer + 4) != 0);
    // "*.mdf": the descriptor's own name with that extension.
    if (t->file.compare(0, 2, "*.") == 0) t->file = siblingName(f, t->file.c_str() + 1);
    damage->clear();
    return true;
}

// Nero's track modes: the sector size a TAO entry implies, and whether it is audio.
uint32_t nrgSectorBytes(unsigned mode)
{
    switch (mode) {
    case 0x00: case 0x02: return 2048;
    case 0x03: return 2336;
    case 0x05: case 0x06: case 0x07: return 2352;
    case 0x0F: case 0x10: case 0x11: return 2448;
    default: return 0;
    }
}

bool parseNrg(const ContainerFile* f, DataTrack* t, std::string* damage)
{
    uint64_t at, end;
    bool v2;
    *damage = "the NRG's chunks are damaged";
    if (!nrgChunks(f, &at, &end, &v2)) return false;
    for (int chunks = 0; chunks < 4096 && at + 8 <= end; ++chunks) {
        unsigned char head[8];
        if (!containerFileRead(f, head, sizeof head, at)) return false;
        uint64_t length = be32(head + 4), data = at + 8;
        if (memcmp(head, "END!", 4) == 0) break;
        if (length > end - data) return false;
        at = data + length;
        bool dao = memcmp(head, v2 ? "DAOX" : "DAOI", 4) == 0, tao = memcmp(head, v2 ? "ETN2" : "ETNF", 4) == 0;
        const size_t entryBytes = dao ? (v2 ? 42 : 30) : (v2 ? 32 : 20), first = dao ? 22 : 0;
        if ((!dao && !tao) || length < first + entryBytes) continue;
        unsigned char e[42];
        if (!containerFileRead(f, e, entryBytes, data + first)) return false;
        unsigned mode;
        if (dao) {
            t->sectorBytes = be16(e + 12);
            mode = e[14];
            t->start = v2 ? be64(e + 26) : be32(e + 22);
            uint64_t trackEnd = v2 ? be64(e + 34) : be32(e + 26);
            if (t->sectorBytes == 0 || trackEnd < t->start) return false;
            t->sectors = (trackEnd - t->start) / t->sectorBytes;
        } else {
            t->start = v2 ? be64(e) : be32(e);
            uint64_t size = v2 ? be64(e + 8) : be32(e + 4);
            mode = v2 ? be32(e + 16) : be32(e + 8);
            t->sectorBytes = nrgSectorBytes(mode);
            if (t->sectorBytes == 0) return false;
            t->sectors = size / t->sectorBytes;
        }
        t->mode = mode == 0x07 || mode == 0x10 ? MODE_AUDIO : MODE_UNKNOWN;
        damage->clear();
        return true;
    }
    *damage = "the NRG describes no track";
    return false;
}

// Only a plain name in the descriptor's directory: no path, no drive.
bool plainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (isLeadByte(c) && i + 1 < name.size() && name[i + 1] != '\0') {
            ++i;
            continue;
        }
        if (c == '/' || c == '\\' || c == ':' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// The UTF-8 form of a name that is not UTF-8 already, read as CP932; empty
// when it has none.
std::string utf8FromCp932(const std::string& name)
{
    if (isUtf8(name.data(), name.size())) return "";
    iconv_t cd = iconv_open("UTF-8", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    std::string out(name.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(name.data());
    char* dst = out.data();
    size_t inLeft = name.size(), outLeft = out.size();
    bool done = iconv(cd, &in, &inLeft, &dst, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (!done) return "";
    out.resize(out.size() - outLeft);
    return out;
}

// Where the user data of a raw sector begins: after the 16 bytes of sync
// and header, and for mode 2 (form 1, as ISO 9660 is written) the 8 bytes of
// subheader. The sectors' own header says which, where it has one.
uint32_t userOffset(const ContainerFile* track, const DataTrack& t)
{
    if (t.sectorBytes == 2048) return 0;
    if (t.sectorBytes == 2324 || t.sectorBytes == 2336) return 8;
    unsigned char h[16];
    static const unsigned char SYNC[12] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    if (hostReadAt(track->fd, h, sizeof h, t.start + 16 * static_cast<uint64_t>(t.sectorBytes)) == sizeof h &&
        memcmp(h, SYNC, sizeof SYNC) == 0 && (h[15] == 1 || h[15] == 2))
        return h[15] == 1 ? 16 : 24;
    return t.mode == MODE_2 ? 24 : 16;
}

void* cdOpen(ContainerFile* file, int format, std::string* damage)
{
    DataTrack t;
    bool described = format == FORMAT_CUE   ? parseCue(file, &t, damage)
                     : format == FORMAT_CCD ? parseCcd(file, &t, damage)
                     : format == FORMAT_MDS ? parseMds(file, &t, damage)
                                            : parseNrg(file, &t, damage);
    State* s = new State;
    if (!described) return s;
    if (t.mode == MODE_AUDIO) {
        *damage = "its first track is audio: no data track to read";
        return s;
    }
    if (t.sectorBytes != 2048 && t.sectorBytes != 2324 && t.sectorBytes != 2336 && t.sectorBytes != 2352 &&
        t.sectorBytes != 2448) {
        *damage = "its first track's sectors of " + std::to_string(t.sectorBytes) + " bytes are not read";
        return s;
    }
    ContainerFile* track = &s->track;
    track->name = file->name;
    uint64_t fileSize = 0;
    if (t.file.empty()) {
        track->fd = file->fd;
        fileSize = file->size;
        s->ownsFd = false;
    } else if (!plainName(t.file)) {
        *damage = "its track file \"" + t.file + "\" is not a plain name beside it (refused)";
        return s;
    } else {
        // The name as written; taken out of an archive beside the
        // descriptor, the name the archiver writes (blanks and the like as
        // '_'); and for a Shift-JIS name (a descriptor made on a Japanese
        // system), the UTF-8 form of each, as the host names such files.
        std::string written = safeMemberName(t.file, std::string::npos);
        const std::string names[] = {t.file, written, utf8FromCp932(t.file), utf8FromCp932(written)};
        track->fd = -1;
        errno = ENOENT;
        for (size_t i = 0; i < sizeof names / sizeof names[0] && track->fd < 0 && errno == ENOENT; ++i)
            if (!names[i].empty() && (i == 0 || names[i] != names[i - 1]) && plainName(names[i]))
                track->fd = hostOpenBeside(file->name.c_str(), names[i].c_str(), &fileSize);
        if (track->fd < 0) {
            *damage = "its track file " + t.file +
                      (errno == ENOENT   ? " is missing"
                       : errno == EINVAL ? " is not a regular file"
                                         : std::string(": ") + strerror(errno));
            return s;
        }
        track->name = t.file;
    }
    if (t.start >= fileSize) {
        *damage = "its track file is shorter than where the first track begins";
        return s;
    }
    uint64_t sectors = (fileSize - t.start) / t.sectorBytes;
    if (t.sectors != 0) sectors = std::min(sectors, t.sectors);
    track->trackStart = t.start;
    track->sectorBytes = t.sectorBytes;
    track->userOffset = userOffset(track, t);
    track->size = sectors * USER_BYTES;
    containerFileReadHead(track);
    file->memberBytes = track->size;
    if (ISO_READER.bid(track) != BID_SURE) {
        *damage = "its data track holds no ISO 9660 file system";
        return s;
    }
    s->iso = ISO_READER.open(track, ISO_READER.format, damage);
    return s;
}

bool cdNext(void* state, Member* m, std::string* damage)
{
    State* s = static_cast<State*>(state);
    return s->iso && ISO_READER.next(s->iso, m, damage);
}

std::string cdWrite(void* state, const Member& m, int fd)
{
    State* s = static_cast<State*>(state);
    return s->iso ? ISO_READER.write(s->iso, m, fd) : "damaged";
}

void cdClose(void* state)
{
    State* s = static_cast<State*>(state);
    if (s->iso) ISO_READER.close(s->iso);
    if (s->ownsFd) hostClose(s->track.fd);
    delete s;
}

} // namespace

std::string cdTrackFileOf(const char* path)
{
    ContainerFile f;
    f.name = path;
    f.fd = hostOpenRegular(path, &f.size);
    if (f.fd < 0) return "";
    f.bytes.resize(static_cast<size_t>(std::min<uint64_t>(f.size, DESCRIPTOR_MAX)));
    long got = hostReadAt(f.fd, f.bytes.data(), f.bytes.size(), 0);
    f.bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    if (f.size > f.bytes.size() && f.size <= DESCRIPTOR_MAX) f.size = f.bytes.size();
    DataTrack t;
    std::string damage;
    bool described = (cueBid(&f) == BID_SURE && parseCue(&f, &t, &damage)) ||
                     (ccdBid(&f) == BID_SURE && parseCcd(&f, &t, &damage)) ||
                     (mdsBid(&f) == BID_SURE && parseMds(&f, &t, &damage));
    hostClose(f.fd);
    return described && plainName(t.file) ? t.file : "";
}

extern const Reader CUE_READER = {"cue sheet", CUE_EXTENSIONS, "not a cue sheet", FORMAT_CUE, false, cueBid,
                                  cdOpen,      cdNext,        cdWrite,           cdClose};
extern const Reader CCD_READER = {"CloneCD image", CCD_EXTENSIONS, "not a CloneCD descriptor", FORMAT_CCD, false, ccdBid,
                                  cdOpen,          cdNext,        cdWrite,                    cdClose};
extern const Reader MDS_READER = {"Alcohol image", MDS_EXTENSIONS, "not an Alcohol MDS descriptor", FORMAT_MDS, false,
                                  mdsBid,          cdOpen,        cdNext,  cdWrite, cdClose};
extern const Reader NRG_READER = {"Nero image", NRG_EXTENSIONS, "not a Nero NRG image", FORMAT_NRG, false, nrgBid,
                                  cdOpen,       cdNext,        cdWrite,                cdClose};
