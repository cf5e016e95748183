// UTF-8 file text to CP932, for files a user may have written in either.
#include <iconv.h>

#include <cstring>

#include "platform/platform.h"

namespace {

// Length of the well-formed UTF-8 sequence at `p` (overlong forms, surrogates
// and values beyond U+10FFFF refused), 0 when there is none.
size_t sequenceLength(const unsigned char* p)
{
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t n;
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) lo = 0xA0;
        if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) lo = 0x90;
        if (c == 0xF4) hi = 0x8F;
    } else {
        return 0;
    }
    if (p[1] < lo || p[1] > hi) return 0;
    for (size_t i = 2; i < n; i++)
        if (p[i] < 0x80 || p[i] > 0xBF) return 0;
    return n;
}

// One character; false when it has no CP932 form.
bool convertOne(const char* in, size_t length, char* out, size_t* outLength)
{
    static iconv_t cd = reinterpret_cast<iconv_t>(-1);
    if (cd == reinterpret_cast<iconv_t>(-1)) cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* src = const_cast<char*>(in);
    size_t srcLeft = length;
    char* dst = out;
    size_t dstLeft = 4;
    if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == static_cast<size_t>(-1) || srcLeft != 0)
        return false;
    *outLength = 4 - dstLeft;
    return *outLength > 0;
}

}  // namespace

int dosUtf8ToCp932(const char* in, char* out, size_t size)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in);
    for (size_t i = 0; p[i]; ) {
        size_t n = sequenceLength(p + i);
        if (!n) return -1;
        i += n;
    }
    size_t used = 0;
    for (size_t i = 0; p[i]; ) {
        size_t n = sequenceLength(p + i);
        char bytes[4];
        size_t length;
        if (n == 1) {
            bytes[0] = in[i];
            length = 1;
        } else if (!convertOne(in + i, n, bytes, &length)) {
            bytes[0] = '\x81';   // the geta mark stands for what CP932 cannot hold
            bytes[1] = '\xAC';
            length = 2;
        }
        if (used + length >= size) return -1;
        memcpy(out + used, bytes, length);
        used += length;
        i += n;
    }
    if (size == 0) return -1;
    out[used] = '\0';
    return 0;
}
