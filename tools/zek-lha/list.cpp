// zek-lha l: the member listing. Readers skip the five heading lines, take
// each following line as a member (its name from the third byte up to the
// first blank) until a line that begins with '-', and read at most 79 bytes
// of a line at a time, so no line here is longer.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "archive.h"
#include "member_write.h"
#include "member_file.h"

namespace {

// Text bytes of a line; with its line feed it fits the reader's 79.
constexpr size_t LINE_MAX_BYTES = 78;
constexpr size_t NAME_FIELD = 12;
const char HEADING_PREFIX[] = "Listing of archive : ";

// The archive's name for the heading, on one line; a long one keeps its
// end, where the file's own name is.
std::string headingName(const char* path)
{
    std::string name = path;
    // A control byte (a line feed above all) would shift the headings or
    // reach the terminal.
    name = printableText(name);
    size_t room = LINE_MAX_BYTES - (sizeof HEADING_PREFIX - 1);
    if (name.size() <= room) return name;
    size_t start = name.size() - (room - 3);
    // Do not begin inside a UTF-8 sequence.
    while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) ++start;
    return "..." + name.substr(start);
}

std::string methodText(const char* method)
{
    std::string out;
    for (const char* p = method; *p; ++p)
        out += (*p > 0x20 && *p < 0x7F) ? *p : '?';
    return out;
}

std::string ratioText(uint64_t packed, uint64_t size)
{
    char buf[32];
    double ratio = size == 0 ? 100.0 : 100.0 * static_cast<double>(packed) / static_cast<double>(size);
    snprintf(buf, sizeof buf, "%5.1f%%", ratio);
    return buf;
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

// Two blanks, the name filled to 12 bytes (a longer one whole, then one
// blank), then the figures; cut at 79 bytes, which never reaches the name.
std::string fieldLine(const std::string& name, const std::string& figures)
{
    std::string line = "  " + name;
    if (name.size() < NAME_FIELD) line.append(NAME_FIELD - name.size(), ' ');
    line += ' ';
    line += figures;
    if (line.size() > LINE_MAX_BYTES) line.resize(LINE_MAX_BYTES);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
}

std::string memberLine(const LHAFileHeader* h, const std::string& name)
{
    char sizes[64];
    snprintf(sizes, sizeof sizes, "%10llu %10llu ", static_cast<unsigned long long>(h->length),
             static_cast<unsigned long long>(h->compressed_length));
    return fieldLine(name, sizes + ratioText(h->compressed_length, h->length) + " " +
                               stampText(h) + " " + methodText(h->compress_method));
}

bool writeOut(int fd, const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

const char RULE[] = " ---------- ---------- ------ ---------- -------- ------\n";

} // namespace

int listArchive(const char* path, int outFd, int errFd)
{
    if (int status; listOtherContainer(path, outFd, errFd, &status)) return status;
    Archive a;
    a.errFd = errFd;
    if (!archiveOpen(&a, path)) return 1;

    std::string out;
    out += HEADING_PREFIX + headingName(path) + "\n";
    out += "\n";
    char titles[160];
    snprintf(titles, sizeof titles, "%-14s %10s %10s\n", "", "Original", "Packed");
    out += titles;
    snprintf(titles, sizeof titles, "%-14s %10s %10s %6s %-10s %-8s %s\n", "  Name", "size", "size",
             "Ratio", "Date", "Time", "Method");
    out += titles;
    out += std::string("  ------------") + RULE;

    uint64_t files = 0, size = 0, packed = 0;
    while (const LHAFileHeader* h = archiveNext(&a)) {
        if (isDirectoryEntry(h)) continue;
        std::string name = safeMemberName(storedPathName(h));
        if (name.empty()) continue;
        out += memberLine(h, name);
        files++;
        size += h->length;
        packed += h->compressed_length;
    }
    out += std::string("--------------") + RULE;
    char sizes[64];
    snprintf(sizes, sizeof sizes, "%10llu %10llu ", static_cast<unsigned long long>(size),
             static_cast<unsigned long long>(packed));
    std::string count = std::to_string(files) + (files == 1 ? " file" : " files");
    out += fieldLine(count, sizes + ratioText(packed, size));

    int status = 0;
    if (!writeOut(outFd, out)) {
        // A listing cut short would read as an archive with fewer members.
        int error = errno;
        archiveSay(&a, "%s: cannot write the listing: %s", path, strerror(error));
        status = (error == ENOSPC || error == EDQUOT || error == EFBIG) ? EXIT_NO_ROOM : 1;
    }
    if (a.end != ARCHIVE_CLEAN) {
        archiveSay(&a, "%s: %s", printableText(path).c_str(), archiveEndText(a.end));
        if (status == 0) status = 1;
    }
    archiveClose(&a);
    return status;
}
