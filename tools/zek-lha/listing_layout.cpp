#include "listing_layout.h"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "host_io.h"
#include "member_file.h"
#include "member_name.h"

namespace {

// Text bytes of a line; with its line feed it fits the reader's 79.
constexpr size_t LINE_MAX_BYTES = 78;
constexpr size_t NAME_FIELD = 12;
const char HEADING_PREFIX[] = "Listing of archive : ";
const char RULE[] = " ---------- ---------- ------ ---------- -------- ------\n";

// The archive's name for the heading, on one line; a long one keeps its
// end, where the file's own name is.
std::string headingName(const char* path)
{
    // A control byte (a line feed above all) would shift the headings or
    // reach the terminal.
    std::string name = printableText(path);
    size_t room = LINE_MAX_BYTES - (sizeof HEADING_PREFIX - 1);
    if (name.size() <= room) return name;
    size_t start = name.size() - (room - 3);
    // Do not begin inside a UTF-8 sequence.
    while (start < name.size() && (static_cast<unsigned char>(name[start]) & 0xC0) == 0x80) ++start;
    return "..." + name.substr(start);
}

std::string ratioText(uint64_t packed, uint64_t size)
{
    char buf[32];
    double ratio = size == 0 ? 100.0 : 100.0 * static_cast<double>(packed) / static_cast<double>(size);
    snprintf(buf, sizeof buf, "%5.1f%%", ratio);
    return buf;
}

std::string sizesText(uint64_t size, uint64_t packed)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%10llu %10llu ", static_cast<unsigned long long>(size),
             static_cast<unsigned long long>(packed));
    return buf;
}

// Two blanks, the name filled to 12 bytes (a longer one whole, then one
// blank), then the figures; cut at 79 bytes. The name identifies the member
// and is never cut: a line whose name is longer than its field is written
// whole, its figures too, however long that makes it.
std::string fieldLine(const std::string& name, const std::string& figures)
{
    std::string line = "  " + name;
    if (name.size() < NAME_FIELD) line.append(NAME_FIELD - name.size(), ' ');
    line += ' ';
    line += figures;
    if (line.size() > LINE_MAX_BYTES && name.size() <= NAME_FIELD) line.resize(LINE_MAX_BYTES);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
}

} // namespace

std::string listingHeadings(const char* path)
{
    std::string out = HEADING_PREFIX + headingName(path) + "\n\n";
    char titles[160];
    snprintf(titles, sizeof titles, "%-14s %10s %10s\n", "", "Original", "Packed");
    out += titles;
    snprintf(titles, sizeof titles, "%-14s %10s %10s %6s %-10s %-8s %s\n", "  Name", "size", "size", "Ratio",
             "Date", "Time", "Method");
    out += titles;
    return out + "  ------------" + RULE;
}

std::string listingMemberLine(const std::string& name, uint64_t size, uint64_t packed, const std::string& tail)
{
    return fieldLine(name, sizesText(size, packed) + ratioText(packed, size) + " " + tail);
}

std::string listingTotals(uint64_t files, uint64_t size, uint64_t packed)
{
    std::string count = std::to_string(files) + (files == 1 ? " file" : " files");
    return std::string("--------------") + RULE + fieldLine(count, sizesText(size, packed) + ratioText(packed, size));
}

bool writeOut(int fd, const std::string& text) { return hostWriteAll(fd, text.data(), text.size()); }

int listingWriteFailure(int error)
{
    return (error == ENOSPC || error == EDQUOT || error == EFBIG) ? EXIT_NO_ROOM : 1;
}
