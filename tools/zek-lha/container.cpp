// zek-lha: telling the kinds of container apart by their content, and the
// members of disk images. ZIP and ISO 9660 have signatures; a disk image has
// the header of its form (NHD, FDI/HDI, D88) or none (raw), and is one when a
// FAT volume is found on it: at its start, or in the partitions of its
// PC-98 partition table or master boot record.
#include "container.h"

#include "archive.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

namespace {

// The leading bytes choose the backend: an LZH file is refused, ZIP and ISO go to libarchive, and
// the rest is tried as a disk image. For a disk, opening already builds the full file list, and
// containerNext only walks it with c->next; for the other kinds it asks libarchive for one member
// at a time. A member's index leads containerWrite back to its file and volume on a disk, while
// libarchive gets no member at all, so each write must come before the next containerNext.
enum Signature { SIGN_LZH, SIGN_ZIP, SIGN_ISO, SIGN_OTHER };

// LZH headers carry "-lh?-", "-lz?-" or "-pm?-" at offset 2.
Signature signatureOf(const char* path)
{
    // Non-blocking keeps a FIFO from hanging the open; pread then fails on it and the result stays
    // SIGN_OTHER.
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return SIGN_LZH;   // the LZH reader reports why
    unsigned char b[8] = {};
    ssize_t n = pread(fd, b, sizeof b, 0);
    Signature s = SIGN_OTHER;
    if (n >= 7 && b[2] == '-' && b[6] == '-' && (b[3] == 'l' || b[3] == 'p'))
        s = SIGN_LZH;
    else if (n >= 4 && b[0] == 'P' && b[1] == 'K' &&
             ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8)))
        s = SIGN_ZIP;
    else {
        // The first ISO volume descriptor is in 2048-byte sector 16, at 16 * 2048 = 0x8000, and
        // its identifier follows a one-byte type.
        unsigned char cd[5];
        if (pread(fd, cd, sizeof cd, 0x8001) == 5 && memcmp(cd, "CD001", 5) == 0) s = SIGN_ISO;
    }
    close(fd);
    return s;
}

// A volume that fatOpen rejects is dropped silently; the caller learns of it from c->volumes
// staying empty.
void addVolume(Container* c, const Volume& v)
{
    FatVolume fat;
    if (fatOpen(&v, &fat)) c->volumes.push_back(std::move(fat));
}

bool openDisk(Container* c, const char* path)
{
    if (!imageFileOpen(&c->file, path)) return false;
    // The first form that matches wins; raw is the fallback because it has no header to test.
    bool header = readNhdImage(&c->file, &c->disk) || readFdiImage(&c->file, &c->disk) ||
                  readD88Image(&c->file, &c->disk) || readNfdImage(&c->file, &c->disk) ||
                  readThdImage(&c->file, &c->disk);
    if (!header) rawImage(&c->file, &c->disk);
    // The disk as a whole comes first, since a floppy has no partition table. The volume points
    // into c, so an open Container must stay where it is.
    addVolume(c, Volume{&c->disk, 0, c->disk.length});
    if (c->volumes.empty())
        for (const Volume& v : partitionVolumes(&c->disk)) addVolume(c, v);
    // Without a header or a FAT volume this could be any file, so it is refused; a recognised
    // header is enough to open it and report the damage.
    if (c->volumes.empty() && !header) {
        imageFileClose(&c->file);
        return false;
    }
    c->kind = CONTAINER_DISK;
    if (c->volumes.empty()) c->damage = "no FAT volume in the disk image";
    for (size_t i = 0; i < c->volumes.size(); ++i) {
        fatListFiles(&c->volumes[i], &c->files, &c->damage);
        // Only the new entries get i: 3 files on volume 0 and 2 on volume 1 give 0,0,0,1,1,
        // parallel to c->files.
        c->fileVolume.resize(c->files.size(), i);
        if (c->damage.empty() && c->volumes[i].volume.length < c->volumes[i].bytes)
            c->damage = "the image is cut short";
    }
    return true;
}

bool endsWith(const char* path, const char* const* exts)
{
    const char* dot = strrchr(path, '.');
    // A slash after the last dot means the dot belongs to a directory, as in "a.img/raw".
    if (!dot || strchr(dot, '/')) return false;
    for (const char* const* e = exts; *e; ++e)
        if (strcasecmp(dot + 1, *e) == 0) return true;
    return false;
}

} // namespace

bool containerOpen(Container* c, const char* path)
{
    switch (signatureOf(path)) {
    case SIGN_LZH:
        return false;
    case SIGN_ZIP:
        c->kind = CONTAINER_ZIP;
        return libarchiveOpen(c, path);
    case SIGN_ISO:
        c->kind = CONTAINER_ISO;
        return libarchiveOpen(c, path);
    case SIGN_OTHER:
        break;
    }
    return openDisk(c, path);
}

bool containerNext(Container* c, ContainerMember* m)
{
    if (c->kind != CONTAINER_DISK) return libarchiveNext(c, m);
    if (c->next >= c->files.size()) return false;
    const FatFile& f = c->files[c->next];
    *m = ContainerMember();
    m->name = f.name;   // as stored: safeMemberName takes it apart
    m->size = m->packed = f.size;
    m->stamp = dosStampText(f.date, f.time);
    m->method = c->volumes[c->fileVolume[c->next]].bits == 12 ? "-f12-" : "-f16-";
    m->index = c->next++;
    if (f.date != 0) {
        struct tm tm = {};
        // DOS counts years from 1980 and struct tm from 1900: a field of 10 gives 90, which is
        // 1990.
        tm.tm_year = 80 + (f.date >> 9);
        tm.tm_mon = static_cast<int>((f.date >> 5) & 0xF) - 1;
        tm.tm_mday = f.date & 0x1F;
        tm.tm_hour = f.time >> 11;
        tm.tm_min = (f.time >> 5) & 0x3F;
        tm.tm_sec = (f.time & 0x1F) * 2;
        // Lets mktime work out daylight saving, as the DOS fields are local time without a flag.
        tm.tm_isdst = -1;
        time_t t = mktime(&tm);
        m->mtime = t == static_cast<time_t>(-1) ? 0 : t;
    }
    return true;
}

std::string containerWrite(Container* c, const ContainerMember& m, int fd)
{
    if (c->kind != CONTAINER_DISK) return libarchiveWrite(c, fd);
    return fatWriteFile(&c->volumes[c->fileVolume[m.index]], c->files[m.index], fd);
}

void containerClose(Container* c)
{
    if (c->kind == CONTAINER_ISO || c->kind == CONTAINER_ZIP) libarchiveClose(c);
    imageFileClose(&c->file);
}

const char* containerMismatchText(const char* path)
{
    static const char* const DISK[] = {"FDI", "HDM", "XDF", "DUP", "IMG", "TFD", "D88", "D98",
                                       "88D", "D77", "HDI", "NHD", "THD", "NFD", nullptr};
    static const char* const ISO[] = {"ISO", nullptr};
    static const char* const ZIP[] = {"ZIP", nullptr};
    // A file that cannot be opened also counts as SIGN_LZH, so its error is not hidden behind a
    // mismatch text.
    if (signatureOf(path) == SIGN_LZH) return nullptr;   // the LZH reader tells
    if (endsWith(path, DISK)) return "not a disk image with a FAT volume";
    if (endsWith(path, ISO)) return "not an ISO 9660 image";
    if (endsWith(path, ZIP)) return "not a ZIP archive";
    return nullptr;
}

std::string dosStampText(unsigned date, unsigned time)
{
    // Seconds are stored halved: time 0x6DBD holds 13, 45 and 29, shown as 13:45:58.
    if (date == 0 && time == 0) return "---------- --------";
    char buf[64];
    snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 0xF,
             date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
    return buf;
}

std::string unixStampText(time_t t)
{
    struct tm tm;
    // The dashes are as wide as a real stamp, which keeps the listing's columns aligned.
    if (t == 0 || !localtime_r(&t, &tm)) return "---------- --------";
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}
