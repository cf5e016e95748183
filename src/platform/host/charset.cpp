/*
 * Converts text between the locale's charset, CP932 and UTF-8 through iconv, and prepares CP932
 * text for printing. charsetInit must run first, since the host conversions depend on the charset
 * name and pass-through flag it sets. Strict conversions report failure, and the lenient ones
 * built on them fall back to the input. Printing also has to recognise names kept as raw UTF-8
 * inside CP932 text, so it looks for such runs before it converts anything.
 */
#include "platform/host/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <strings.h>

#include "core/codesets.h"
#include "core/sjis.h"
#include "core/utf8.h"
#include "platform/host/host.h"

namespace {

std::string hostCharset = "UTF-8";
bool passThrough = false;

// An iconv descriptor kept open between calls, with the charset pair it was opened for. The value
// -1, which iconv_open returns on failure, also marks one not opened yet.
struct Converter {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    std::string from, to;
};

// One per direction, so that alternating between directions does not reopen a descriptor each
// time.
Converter toCp932, fromCp932, utf8ToSjis, sjisToUtf8;

bool isAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

// Reopens the descriptor only when the charset pair changes. *out is assigned only after the whole
// text has converted, so a failure leaves it untouched.
bool convert(Converter& conv, const char* from, const char* to, const std::string& text,
             std::string* out)
{
    if (conv.cd == reinterpret_cast<iconv_t>(-1) || conv.from != from || conv.to != to) {
        if (conv.cd != reinterpret_cast<iconv_t>(-1)) iconv_close(conv.cd);
        conv.cd = iconv_open(to, from);
        conv.from = from;
        conv.to = to;
        if (conv.cd == reinterpret_cast<iconv_t>(-1)) return false;
    }
    // Returns the descriptor to its initial shift state, which an earlier conversion that failed
    // midway may have left changed.
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    // Room for growth: the two CP932 bytes 82 A0 get a buffer of 24, become three UTF-8 bytes,
    // leave 21 unused, and the resize below cuts the result to 3.
    std::string result(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = result.data();
    size_t outLeft = result.size();
    if (iconv(conv.cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    // Flushes the closing shift sequence that a stateful target charset needs at the end.
    if (iconv(conv.cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    result.resize(result.size() - outLeft);
    *out = std::move(result);
    return true;
}

}  // namespace

void charsetInit()
{
    // Must precede nl_langinfo, which otherwise describes the "C" locale a program starts in.
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    hostCharset = conversionCodeset(codeset);
    passThrough = isShiftJisFamily(hostCharset.c_str());
}

bool charsetPassThrough() { return passThrough; }

// The pointer is into hostCharset, so do not keep it across another charsetInit.
const char* hostCharsetName() { return hostCharset.c_str(); }

bool hostToCp932Strict(const std::string& text, std::string* out)
{
    if (passThrough || isAscii(text)) {
        *out = text;
        return true;
    }
    return convert(toCp932, hostCharset.c_str(), "CP932", text, out);
}

bool cp932ToHostStrict(const std::string& text, std::string* out)
{
    if (passThrough || isAscii(text)) {
        *out = text;
        return true;
    }
    return convert(fromCp932, "CP932", hostCharset.c_str(), text, out);
}

// A text that does not convert passes unchanged: old archives often hold raw
// Shift-JIS names, and a CP932 text without a host form is handed over as it is.
std::string hostToCp932(const std::string& text)
{
    std::string out;
    return hostToCp932Strict(text, &out) ? out : text;
}

std::string cp932ToHost(const std::string& text)
{
    std::string out;
    return cp932ToHostStrict(text, &out) ? out : text;
}

// Ignores pass-through, because neither charset here is the host's: a Shift_JIS host still needs a
// real conversion.
std::string cp932ToUtf8(const std::string& text)
{
    std::string out;
    if (isAscii(text)) return text;
    return convert(sjisToUtf8, "CP932", "UTF-8", text, &out) ? out : text;
}

std::string utf8ToCp932(const std::string& text)
{
    std::string out;
    if (isAscii(text)) return text;
    return convert(utf8ToSjis, "UTF-8", "CP932", text, &out) ? out : text;
}

std::string withoutControls(const std::string& hostText)
{
    std::string out;
    out.reserve(hostText.size());
    for (size_t i = 0; i < hostText.size(); i++) {
        unsigned char c = static_cast<unsigned char>(hostText[i]);
        unsigned char next = i + 1 < hostText.size() ? static_cast<unsigned char>(hostText[i + 1]) : 0;
        if (c < 0x20 || c == 0x7F) {
            out += '?';
        } else if (!passThrough && c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            out += '?';   // U+0080-U+009F: CSI (U+009B) and its kin
            i++;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

namespace {

bool hostIsUtf8() { return !passThrough && strcasecmp(hostCharset.c_str(), "UTF-8") == 0; }

}  // namespace

// Needs a NUL-terminated text, as the NUL ends the loop. One malformed sequence rejects the whole
// run, so checking goes on after a lacking character is found. A run that converts completely
// gives 0.
size_t hostBytesRun(const char* text)
{
    if (!hostIsUtf8()) return 0;
    size_t at = 0;
    bool lacking = false;
    std::string cp932;
    while (static_cast<unsigned char>(text[at]) >= 0x80) {
        size_t n = utf8SequenceLength(text + at, strnlen(text + at, 4));
        if (n < 2) return 0;
        if (!lacking && !hostToCp932Strict(std::string(text + at, n), &cp932)) lacking = true;
        at += n;
    }
    return lacking ? at : 0;
}

int hostCharIsWide(const char* utf8, size_t length)
{
    // Strips the length marker from the first byte: for E3 81 82 the mask is 0F, leaving 3, and
    // the loop builds 0xC1, then 0x3042, which is wide.
    unsigned long c = static_cast<unsigned char>(utf8[0]) & (0xFF >> (length + 1));
    for (size_t i = 1; i < length; ++i) c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
           (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) || (c >= 0x1F900 && c <= 0x1F9FF) ||
           (c >= 0x20000 && c <= 0x3FFFD);
}

namespace {

bool holdsHostBytes(const std::string& text)
{
    for (size_t i = 0; i < text.size(); i++)
        if (static_cast<unsigned char>(text[i]) >= 0x80 && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80) &&
            hostBytesRun(text.c_str() + i))
            return true;
    return false;
}

}  // namespace

std::string cp932ToHostPrintable(const std::string& text)
{
    std::string whole;
    // Converting whole is tried only without host bytes, since UTF-8 bytes can also pass as valid
    // CP932 and would come out as other characters.
    if (!holdsHostBytes(text) && cp932ToHostStrict(text, &whole))
        return withoutControls(whole);
    std::string out, piece;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // A host name kept as its own bytes (a character CP932 lacks) is
        // handed over as it is.
        if (c >= 0x80 && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80)) {
            size_t run = hostBytesRun(text.c_str() + i);
            if (run) {
                out += text.substr(i, run);
                i += run;
                continue;
            }
        }
        // A lead byte takes its trail byte along; one at the very end of the text stands alone.
        size_t n = isLeadByte(c) && i + 1 < text.size() ? 2 : 1;
        if (cp932ToHostStrict(text.substr(i, n), &piece))
            out += piece;
        else
            out += '?';
        i += n;
    }
    return withoutControls(out);
}
