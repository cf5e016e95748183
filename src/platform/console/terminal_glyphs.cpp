// The host form of each cell, cached: single bytes in a table, double-width
// characters as they come.
#include "platform/console/terminal_glyphs.h"

#include <cstring>
#include <unordered_map>

#include "core/codesets.h"
#include "platform/host/charset.h"

namespace {

bool utf8Host = true;
bool glyphsReady = false;
std::string singleGlyph[256];
std::unordered_map<int, std::string> pairGlyph;
std::string wideReplacement;

bool readHostCharset()
{
    return isUtf8Codeset(hostCharsetName());   // a C locale counts as UTF-8
}

// A converted character must not carry a control (C0, DEL, or C1 in UTF-8).
bool printable(const std::string& s)
{
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (utf8Host && c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0)
            return false;
    }
    return !s.empty();
}

bool hostForm(const std::string& cp932, std::string* out)
{
    std::string host;
    if (!cp932ToHostStrict(cp932, &host) || !printable(host)) return false;
    *out = host;
    return true;
}

// A DOS console draws every byte as a glyph; a control byte shows as its
// picture (U+2400 block) so that it never reaches the terminal as a control.
std::string glyphOf(unsigned char c)
{
    if (c >= 0x20 && c < 0x7F) return std::string(1, static_cast<char>(c));
    if (c < 0x20 || c == 0x7F) {
        if (!utf8Host) return "?";
        int code = c == 0x7F ? 0x2421 : 0x2400 + c;
        std::string s;
        s += static_cast<char>(0xE0 | (code >> 12));
        s += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (code & 0x3F));
        return s;
    }
    std::string host;
    return hostForm(std::string(1, static_cast<char>(c)), &host) ? host : std::string("?");
}

}  // namespace

void terminalGlyphsPrepare()
{
    if (glyphsReady) return;
    utf8Host = readHostCharset();
    for (int c = 0; c < 256; c++) singleGlyph[c] = glyphOf(static_cast<unsigned char>(c));
    pairGlyph.clear();
    if (!hostForm("\x81\x48", &wideReplacement)) wideReplacement = "??";   // a full-width '?'
    glyphsReady = true;
}

void terminalGlyphsForget() { glyphsReady = false; }

bool terminalGlyphsUtf8() { return utf8Host; }

const std::string& terminalGlyph(const ConCell& c)
{
    if (c.kind == CELL_SINGLE) return singleGlyph[c.bytes[0]];
    int key = c.bytes[0] << 8 | c.bytes[1];
    auto it = pairGlyph.find(key);
    if (it != pairGlyph.end()) return it->second;
    std::string host;
    if (!hostForm(std::string(reinterpret_cast<const char*>(c.bytes), 2), &host)) host = wideReplacement;
    return pairGlyph.emplace(key, host).first->second;
}
