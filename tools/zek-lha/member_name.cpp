// The one rule for the names of members, whichever container they come from:
// every reader hands its stored name to safeMemberName, for the listing and
// for extraction alike, so what is listed is what is written and nothing a
// name holds can reach outside the current directory or a terminal.
#include "member_name.h"

#include "core/sjis.h"
#include "reader.h"

namespace {

// Bytes that would break a listing line, split an entry (blank, '>'), name a
// drive (':') or reach a terminal as a control: C0, DEL, and 0x80-0x9F where
// they are not the lead byte of a double-byte character (C1 controls).
bool isUnsafeSingle(unsigned char c)
{
    return c < 0x20 || c == 0x7F || c == ' ' || c == '>' || c == ':' || c == '/' || c == '\\' ||
           (c >= 0x80 && c <= 0x9F);
}

}  // namespace

std::string basePart(const std::string& path) { return splitStoredPath(path, "\\/\xFF", nullptr); }

std::string safeMemberName(const std::string& base, size_t maxBytes)
{
    std::string out;
    for (size_t i = 0; i < base.size();) {
        unsigned char c = static_cast<unsigned char>(base[i]);
        unsigned char next = i + 1 < base.size() ? static_cast<unsigned char>(base[i + 1]) : 0;
        size_t n = isLeadByte(c) && isTrailByte(next) ? 2 : 1;
        if (out.size() + n > maxBytes) break;
        if (n == 2) {
            out += base.substr(i, 2);
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // A half-width katakana here would make a UTF-8 C1 control
            // (C2 9B is CSI) on a terminal that shows the raw bytes.
            out += '_';
        } else {
            out += isUnsafeSingle(c) ? '_' : static_cast<char>(c);
        }
        i += n;
    }
    // "." and ".." name directories, never a member's file.
    if (out == ".") return "_";
    if (out == "..") return "__";
    return out;
}

std::string printableText(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += '?';
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string memberPath(const std::vector<std::string>& folders, const std::string& name)
{
    std::string base = safeMemberName(name, std::string::npos);
    if (base.empty()) return "";
    std::string path;
    for (const std::string& folder : folders) {
        if (folder.empty() || folder == ".") continue;
        path += safeMemberName(folder, std::string::npos) + "\\";
    }
    return path + base;
}
