// zek-lha l: the member listing of an LZH archive (other containers are
// listed by container_list.cpp), in the layout of listing_layout.h.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "archive.h"
#include "listing.h"
#include "listing_layout.h"
#include "member_write.h"
#include "member_file.h"

namespace {

std::string methodText(const char* method)
{
    std::string out;
    for (const char* p = method; *p; ++p)
        out += (*p > 0x20 && *p < 0x7F) ? *p : '?';
    return out;
}

std::string stampFields(int year, int month, int day, int hour, int minute, int second)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return buf;
}

// Level 0 and 1 headers hold the DOS date and time fields: shown as stored.
// Later levels hold a Unix time: shown in local time.
std::string stampText(const LHAFileHeader* h)
{
    const char* none = "---------- --------";
    if (h->header_level <= 1 && h->raw_data_len >= 19) {
        const uint8_t* p = h->raw_data + 15;
        unsigned time = p[0] | (p[1] << 8), date = p[2] | (p[3] << 8);
        if (date == 0 && time == 0) return none;
        return stampFields(1980 + (date >> 9), (date >> 5) & 0xF, date & 0x1F, time >> 11,
                           (time >> 5) & 0x3F, (time & 0x1F) * 2);
    }
    if (h->timestamp == 0) return none;
    time_t t = static_cast<time_t>(h->timestamp);
    struct tm tm;
    if (!localtime_r(&t, &tm)) return none;
    return stampFields(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

} // namespace

int listArchive(const char* path, int outFd, int errFd)
{
    if (int status; listOtherContainer(path, outFd, errFd, &status)) return status;
    Archive a;
    a.errFd = errFd;
    if (!archiveOpen(&a, path)) return 1;

    std::string out = listingHeadings(path);

    uint64_t files = 0, size = 0, packed = 0;
    while (const LHAFileHeader* h = archiveNext(&a)) {
        if (isDirectoryEntry(h)) continue;
        std::string name = safeMemberName(storedPathName(h));
        if (name.empty()) continue;
        out += listingMemberLine(name, h->length, h->compressed_length,
                                 stampText(h) + " " + methodText(h->compress_method));
        files++;
        size += h->length;
        packed += h->compressed_length;
    }
    out += listingTotals(files, size, packed);

    int status = 0;
    if (!writeOut(outFd, out)) {
        // A listing cut short would read as an archive with fewer members.
        int error = errno;
        archiveSay(&a, "%s: cannot write the listing: %s", path, strerror(error));
        status = listingWriteFailure(error);
    }
    if (a.end != ARCHIVE_CLEAN) {
        archiveSay(&a, "%s: %s", printableText(path).c_str(), archiveEndText(a.end));
        if (status == 0) status = a.end == ARCHIVE_NOT_LZH ? EXIT_NOT_A_CONTAINER : 1;
    }
    archiveClose(&a);
    return status;
}
