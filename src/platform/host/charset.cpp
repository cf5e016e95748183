#include "platform/host/charset.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <strings.h>

#include "core/codesets.h"
#include "core/sjis.h"
#include "platform/host/host.h"

namespace {

std::string hostCharset = "UTF-8";
bool passThrough = false;

struct Converter {
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
    std::string from, to;
};

Converter toCp932, fromCp932, utf8ToSjis, sjisToUtf8;

bool isAscii(const std::string& text)
{
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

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
    iconv(conv.cd, nullptr, nullptr, nullptr, nullptr);
    std::string result(text.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = result.data();
    size_t outLeft = result.size();
    if (iconv(conv.cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    if (iconv(conv.cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    result.resize(result.size() - outLeft);
    *out = std::move(result);
    return true;
}

}  // namespace

void charsetInit()
{
    setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    hostCharset = conversionCodeset(codeset);
    passThrough = isShiftJisFamily(hostCharset.c_str());
}

bool charsetPassThrough() { return passThrough; }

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

std::string cp932ToHostPrintable(const std::string& text)
{
    std::string whole;
    if (cp932ToHostStrict(text, &whole)) return withoutControls(whole);
    std::string out, piece;
    for (size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t n = isLeadByte(c) && i + 1 < text.size() ? 2 : 1;
        if (cp932ToHostStrict(text.substr(i, n), &piece))
            out += piece;
        else
            out += '?';
        i += n;
    }
    return withoutControls(out);
}
