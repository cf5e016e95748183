// zek-lha l for containers other than LZH: the same layout as an LZH
// listing (five heading lines, one line per member, a rule, the totals), so
// the search reads them alike. "Packed" is the stored size where the
// container keeps one (ZIP), else the size.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "archive.h"
#include "container.h"

namespace {

constexpr size_t LINE_MAX_BYTES = 78;
constexpr size_t NAME_FIELD = 12;
const char HEADING_PREFIX[] = "Listing of archive : ";
const char RULE[] = " ---------- ---------- ------ ---------- -------- ------\n";

std::string headingName(const char* path)
{
    // A control byte (a line feed above all) would shift the headings or
    // reach the terminal.
    std::string name = printableText(path);
    size_t room = LINE_MAX_BYTES - (sizeof HEADING_PREFIX - 1);
    if (name.size() <= room) return name;
    size_t start = name.size() - (room - 3);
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

std::string sizesText(uint64_t size, uint64_t packed)
{
    char buf[64];
    snprintf(buf, sizeof buf, "%10llu %10llu ", static_cast<unsigned long long>(size),
             static_cast<unsigned long long>(packed));
    return buf;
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

std::string headings(const char* path)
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

std::string totals(uint64_t files, uint64_t size, uint64_t packed)
{
    std::string count = std::to_string(files) + (files == 1 ? " file" : " files");
    return std::string("--------------") + RULE + fieldLine(count, sizesText(size, packed) + ratioText(packed, size));
}

} // namespace

// "zek-lha: PATH: WHAT" to err (-1: nowhere).
void tell(int err, const char* path, const char* what)
{
    if (err < 0) return;
    writeOut(err, "zek-lha: " + printableText(path) + ": " + what + "\n");
}

int listContainer(Container* c, const char* path, int out, int err)
{
    std::string text = headings(path);
    uint64_t files = 0, size = 0, packed = 0;
    ContainerMember m;
    while (containerNext(c, &m)) {
        std::string name = safeMemberName(m.name);
        if (name.empty()) continue;
        text += fieldLine(name, sizesText(m.size, m.packed) + ratioText(m.packed, m.size) + " " + m.stamp + " " +
                                   m.method);
        files++;
        size += m.size;
        packed += m.packed;
    }
    text += totals(files, size, packed);
    int status = writeOut(out, text) ? 0 : 1;
    if (!c->damage.empty()) {
        tell(err, path, c->damage.c_str());
        status = 1;
    }
    containerClose(c);
    return status;
}

bool listOtherContainer(const char* path, int out, int err, int* status)
{
    Container c;
    if (containerOpen(&c, path)) {
        *status = listContainer(&c, path, out, err);
        return true;
    }
    const char* mismatch = containerMismatchText(path);
    if (!mismatch) return false;
    // Named like a container, holding none: an empty listing, as for a
    // damaged archive.
    writeOut(out, headings(path) + totals(0, 0, 0));
    tell(err, path, mismatch);
    *status = 1;
    return true;
}
