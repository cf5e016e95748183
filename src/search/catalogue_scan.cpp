// The catalogue scan: the file read in large blocks and searched for bytes
// that every match must hold, so that only the few lines holding them (and
// the directory lines in force for them) are ever taken apart.
#include <bit>
#include <cstring>
#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/console.h"
#include "core/run_state.h"
#include "core/text.h"
#include "platform/platform.h"
#include "search/catalogue.h"
#include "search/search.h"

namespace {

enum {
    BLOCK_SIZE = 128 * 1024,    // one read: the block stays in the cache
    CARRY_MAX = 64 * 1024,      // a line longer than this is passed over whole
    PAD = 64,                   // the block search reads a little past the lines
    NEEDLE_MAX = 8,
    CTRL_Z = 0x1A,
};

char scanBuf[CARRY_MAX + BLOCK_SIZE + PAD];

// The needle, for a comparison that ignores ASCII case: each byte ORed with
// its fold (0x20 for a letter) must equal its lower form.
struct Needle {
    unsigned char lower[NEEDLE_MAX], fold[NEEDLE_MAX];
    size_t length;
};
Needle needle;

LineSink sink;
unsigned long long bufOffset;   // where scanBuf[0] stands in the file
const char* known;              // the directory state is that of the lines before this
bool ended;                     // a Ctrl-Z ended the file

void feed(const char* raw, size_t length) { sink(raw, length, bufOffset + static_cast<unsigned long long>(raw - scanBuf)); }

// Every line of [p, end) in turn; the last may lack its '\n'. A Ctrl-Z ends
// the file where it stands.
void allLines(const char* p, const char* end)
{
    if (const char* z = static_cast<const char*>(memchr(p, CTRL_Z, static_cast<size_t>(end - p)))) {
        end = z;
        ended = true;
    }
    while (p < end && RunState != RUN_ABORTED) {
        const char* nl = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* lineEnd = nl ? nl : end;
        feed(p, static_cast<size_t>(lineEnd - p));
        p = lineEnd + 1;
    }
    known = end;
}

// Puts in force the last directory line of [known, upTo), if there is one:
// only the nearest counts, so it is looked for backwards.
void settleDirectory(const char* upTo)
{
    const char* lo = known;
    const char* hi = upTo;
    while (hi - lo >= 2) {
        const char* colon = findLast(lo + 1, ':', static_cast<size_t>(hi - lo - 1));
        if (!colon) break;
        const char* start = colon - 1;
        if (start == lo || start[-1] == '\n') {
            const char* nl = static_cast<const char*>(memchr(colon, '\n', static_cast<size_t>(upTo - colon)));
            size_t length = static_cast<size_t>((nl ? nl : upTo) - start);
            if (isCatalogueDirectory(start, length)) {
                feed(start, length);
                break;
            }
        }
        hi = colon;
    }
    known = upTo;
}

bool needleAt(const char* q, const char* end)
{
    if (static_cast<size_t>(end - q) < needle.length) return false;
    for (size_t i = 0; i < needle.length; i++)
        if ((static_cast<unsigned char>(q[i]) | needle.fold[i]) != needle.lower[i]) return false;
    return true;
}

// A byte the quick way cannot pass over: a CR elsewhere than before a LF,
// or a Ctrl-Z.
bool isOdd(const char* q) { return *q == CTRL_Z || (*q == '\r' && q[1] != '\n'); }

// The first place of a block's hit mask that is a needle or an odd byte.
const char* firstOf(const char* p, unsigned mask, const char* end)
{
    while (mask) {
        const char* q = p + std::countr_zero(mask);
        if (q >= end) return end;
        if (isOdd(q) || needleAt(q, end)) return q;
        mask &= mask - 1;
    }
    return nullptr;
}

#if defined(__x86_64__)
// The same search 32 bytes at a time, on processors that have AVX2.
__attribute__((target("avx2"))) const char* findNextWide(const char* p, const char* end)
{
    size_t last = needle.length - 1;
    const __m256i first = _mm256_set1_epi8(static_cast<char>(needle.lower[0]));
    const __m256i firstFold = _mm256_set1_epi8(static_cast<char>(needle.fold[0]));
    const __m256i final = _mm256_set1_epi8(static_cast<char>(needle.lower[last]));
    const __m256i finalFold = _mm256_set1_epi8(static_cast<char>(needle.fold[last]));
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n'), ctrlZ = _mm256_set1_epi8(CTRL_Z);
    for (; p < end; p += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + last));
        __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
        __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstFold), first),
                                       _mm256_cmpeq_epi8(_mm256_or_si256(b, finalFold), final));
        __m256i odd = _mm256_or_si256(_mm256_cmpeq_epi8(a, ctrlZ),
                                      _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(a, cr)));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_or_si256(hit, odd)));
        if (mask)
            if (const char* q = firstOf(p, mask, end)) return q;
    }
    return end;
}

const bool haveWide = __builtin_cpu_supports("avx2");
#endif

// The next place in [p, end) where the needle stands or an odd byte, or end.
const char* findNext(const char* p, const char* end)
{
#if defined(__x86_64__)
    if (haveWide) return findNextWide(p, end);
#endif
    size_t last = needle.length - 1;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(static_cast<char>(needle.lower[0]));
    const __m128i firstFold = _mm_set1_epi8(static_cast<char>(needle.fold[0]));
    const __m128i final = _mm_set1_epi8(static_cast<char>(needle.lower[last]));
    const __m128i finalFold = _mm_set1_epi8(static_cast<char>(needle.fold[last]));
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), ctrlZ = _mm_set1_epi8(CTRL_Z);
    for (; p < end; p += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + last));
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
        __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstFold), first),
                                    _mm_cmpeq_epi8(_mm_or_si128(b, finalFold), final));
        __m128i odd = _mm_or_si128(_mm_cmpeq_epi8(a, ctrlZ),
                                   _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(a, cr)));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(hit, odd)));
        if (mask)
            if (const char* q = firstOf(p, mask, end)) return q;
    }
    return end;
#else
    (void)last;
    for (; p < end; p++)
        if (isOdd(p) || needleAt(p, end)) return p;
    return end;
#endif
}

// The complete lines [from, end): with a needle only those that hold it.
void scanLines(const char* from, const char* end)
{
    known = from;
    if (needle.length == 0) {
        allLines(from, end);
        return;
    }
    const char* p = from;
    while (p < end && RunState != RUN_ABORTED) {
        const char* q = findNext(p, end);
        if (q == end) break;
        const char* nlBefore = findLast(p, '\n', static_cast<size_t>(q - p));
        const char* lineStart = nlBefore ? nlBefore + 1 : p;
        settleDirectory(lineStart);
        if (isOdd(q)) {
            allLines(lineStart, end);   // taken exactly, line by line
            return;
        }
        const char* lineEnd = static_cast<const char*>(memchr(q, '\n', static_cast<size_t>(end - q)));
        if (memchr(q, CTRL_Z, static_cast<size_t>(lineEnd - q))) {   // the file ends inside this line
            allLines(lineStart, end);
            return;
        }
        feed(lineStart, static_cast<size_t>(lineEnd - lineStart));
        p = known = lineEnd + 1;
    }
    settleDirectory(end);
}

// The needle: the longest run of fixed bytes in the one name pattern, or in
// the one extension pattern, that a name must hold where the pattern says.
size_t runOf(const PartPattern& pattern, char* out)
{
    size_t best = 0, bestAt = 0;
    for (size_t i = 0; i < NEEDLE_MAX;) {
        size_t j = i;
        for (; j < NEEDLE_MAX; j++) {
            unsigned char b = static_cast<unsigned char>(pattern.bytes >> (8 * j));
            unsigned char m = static_cast<unsigned char>(pattern.mask >> (8 * j));
            if (m != 0xFF || b == 0 || b == '\n' || b == '\r' || b == CTRL_Z) break;
        }
        if (j - i > best) {
            best = j - i;
            bestAt = i;
        }
        i = j + 1;
    }
    for (size_t k = 0; k < best; k++) out[k] = static_cast<char>(pattern.bytes >> (8 * (bestAt + k)));
    return best;
}

void makeNeedle()
{
    char bytes[NEEDLE_MAX];
    needle.length = catalogueNeedle(bytes, sizeof bytes);
    for (size_t i = 0; i < needle.length; i++) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        needle.fold[i] = letter ? 0x20 : 0;
        needle.lower[i] = static_cast<unsigned char>(c | needle.fold[i]);
    }
}

// The first two bytes of a line without its CRs: the second tells a
// directory line.
char secondByte(const char* p, size_t length)
{
    int n = 0;
    for (size_t i = 0; i < length; i++) {
        if (p[i] == '\r') continue;
        if (++n == 2) return p[i];
    }
    return '\0';
}

void readAll(DosFile* file, unsigned long long from, bool poll)
{
    size_t have = 0;        // bytes of a line carried from the block before
    bool skipping = false;  // inside a line too long to hold, up to its '\n'
    bufOffset = from;
    ended = false;
    for (;;) {
        if (poll) {
            pollEscape();
            if (RunState == RUN_ABORTED) return;
        }
        long got = dosReadAt(file, bufOffset + have, scanBuf + have, BLOCK_SIZE);
        if (got <= 0) break;
        size_t total = have + static_cast<size_t>(got);
        size_t start = 0;
        if (skipping) {
            const char* nl = static_cast<const char*>(memchr(scanBuf, '\n', total));
            if (memchr(scanBuf, CTRL_Z, nl ? static_cast<size_t>(nl - scanBuf) : total)) {
                ended = true;
                return;
            }
            if (!nl) {
                bufOffset += total;
                have = 0;
                continue;
            }
            start = static_cast<size_t>(nl + 1 - scanBuf);
            skipping = false;
        }
        const char* lastNl = findLast(scanBuf + start, '\n', total - start);
        size_t complete = lastNl ? static_cast<size_t>(lastNl + 1 - scanBuf) : start;
        if (complete > start) scanLines(scanBuf + start, scanBuf + complete);
        if (ended || RunState == RUN_ABORTED) return;
        have = total - complete;
        if (have > CARRY_MAX) {
            if (memchr(scanBuf + complete, CTRL_Z, have)) {   // the file ends inside the line
                allLines(scanBuf + complete, scanBuf + total);
                return;
            }
            if (secondByte(scanBuf + complete, have) == ':') sink(nullptr, 0, bufOffset + complete);
            skipping = true;
            bufOffset += total;
            have = 0;
            continue;
        }
        memmove(scanBuf, scanBuf + complete, have);
        bufOffset += complete;
    }
    if (have > 0 && !skipping) {   // the last line, without a line end
        allLines(scanBuf, scanBuf + have);
    }
}

}  // namespace

size_t catalogueNeedle(char* out, size_t size)
{
    char run[NEEDLE_MAX];
    size_t length = 0;
    CompiledPatterns patterns = compiledPatterns();
    if (patterns.nameCount == 1) length = runOf(patterns.names[0], run);
    if (length < 2 && patterns.extCount == 1 && !patterns.extWantsBare) {
        char extRun[NEEDLE_MAX];
        size_t extLength = runOf(patterns.exts[0], extRun);
        if (extLength > length) {
            memcpy(run, extRun, extLength);
            length = extLength;
        }
    }
    if (length > size) length = size;
    memcpy(out, run, length);
    return length;
}

int scanCatalogue(DosFile* file, unsigned long long from, LineSink lineSink, int searching)
{
    sink = lineSink;
    needle.length = 0;
    if (searching) makeNeedle();
    readAll(file, from, searching);
    return ended;
}
