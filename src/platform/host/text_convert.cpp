// UTF-8 file text to CP932, for files a user may have written in either;
// and a CP932 text in its UTF-8 form, for finding it in files of either.
#include <iconv.h>

#include <cstring>
#include <string>

#include "core/utf8.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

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
    size_t inLength = strlen(in);
    if (!isUtf8(in, inLength)) return -1;
    size_t used = 0;
    for (size_t i = 0; i < inLength;) {
        size_t n = utf8SequenceLength(in + i, inLength - i);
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

int dosCp932ToUtf8(const char* in, char* out, size_t size)
{
    std::string text = cp932ToUtf8(in);   // bytes without a CP932 reading stay as they are
    if (text.size() >= size) return -1;
    memcpy(out, text.c_str(), text.size() + 1);
    return 0;
}
