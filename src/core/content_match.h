// Finding texts in the bytes of a file: each text in its CP932 and its UTF-8
// form, ASCII letters in either case, every text somewhere in the bytes. The
// search reads blocks; the last bytes of a block are carried in front of the
// next, so a text across the seam is found. zek searches files on disk with
// it and zek-lha the members it decodes.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define CONTENT_MATCH_X86 1
#endif

#include "core/sjis.h"

enum {
    MAX_CONTENT_TEXTS = 16,
    CONTENT_TEXT_MAX = 255,          // bytes of a text as typed (CP932)
    CONTENT_FORM_SIZE = 3 * 256,     // its UTF-8 form: at most 3 bytes for every 2
};

// One form of a text: its bytes with ASCII letters in lower case, and beside
// each byte 0x20 where either case of the letter matches (0: the byte exact).
struct ContentForm {
    unsigned char bytes[CONTENT_FORM_SIZE];
    unsigned char fold[CONTENT_FORM_SIZE];
    size_t length;
};

struct ContentText {
    ContentForm forms[2];   // CP932, UTF-8 (one form when they are the same)
    int formCount;
};

struct ContentScan {
    ContentText texts[MAX_CONTENT_TEXTS];
    int textCount;
    bool found[MAX_CONTENT_TEXTS];
    int left;      // texts not found yet in this file
    size_t carry;  // bytes carried from one block to the next: the longest form less one
};

// `sjis`: a double-byte character's trail byte stays exact (0x41 after a lead
// byte is no 'A').
inline void prepareContentForm(ContentForm* form, const char* text, bool sjis)
{
    size_t length = strlen(text);
    if (length >= CONTENT_FORM_SIZE) length = CONTENT_FORM_SIZE - 1;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (sjis && isLeadByte(c) && i + 1 < length) {
            form->bytes[i] = c;
            form->fold[i] = 0;
            form->bytes[i + 1] = static_cast<unsigned char>(text[i + 1]);
            form->fold[i + 1] = 0;
            ++i;
            continue;
        }
        bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        form->bytes[i] = letter ? static_cast<unsigned char>(c | 0x20) : c;
        form->fold[i] = letter ? 0x20 : 0;
    }
    form->length = length;
}

inline void clearContentScan(ContentScan* scan)
{
    scan->textCount = 0;
    scan->left = 0;
    scan->carry = 0;
}

// Adds a text: its CP932 form and its UTF-8 form. False when the scan is full.
inline bool addContentText(ContentScan* scan, const char* cp932, const char* utf8)
{
    if (scan->textCount >= MAX_CONTENT_TEXTS) return false;
    ContentText* t = &scan->texts[scan->textCount++];
    prepareContentForm(&t->forms[0], cp932, true);
    t->formCount = 1;
    if (strcmp(cp932, utf8) != 0) {
        prepareContentForm(&t->forms[1], utf8, false);
        t->formCount = 2;
    }
    for (int f = 0; f < t->formCount; ++f)
        if (t->forms[f].length > scan->carry + 1) scan->carry = t->forms[f].length - 1;
    return true;
}

// A new file: no text found yet.
inline void startContentScan(ContentScan* scan)
{
    for (int i = 0; i < scan->textCount; ++i) scan->found[i] = false;
    scan->left = scan->textCount;
}

inline bool contentFormAt(const ContentForm* form, const unsigned char* at)
{
    for (size_t j = 0; j < form->length; ++j)
        if ((at[j] | form->fold[j]) != form->bytes[j]) return false;
    return true;
}

// Candidates are the places where the first and the last byte of the form
// both match; only those are compared whole.
#ifdef CONTENT_MATCH_X86
__attribute__((target("avx2"))) inline bool contentFormInAvx2(const ContentForm* form, const unsigned char* data,
                                                              size_t size, size_t* at)
{
    size_t last = form->length - 1;
    const __m256i firstByte = _mm256_set1_epi8(static_cast<char>(form->bytes[0]));
    const __m256i firstFold = _mm256_set1_epi8(static_cast<char>(form->fold[0]));
    const __m256i lastByte = _mm256_set1_epi8(static_cast<char>(form->bytes[last]));
    const __m256i lastFold = _mm256_set1_epi8(static_cast<char>(form->fold[last]));
    size_t i = *at;
    for (; i + last + 32 <= size; i += 32) {
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + last));
        __m256i hit = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_or_si256(a, firstFold), firstByte),
                                       _mm256_cmpeq_epi8(_mm256_or_si256(b, lastFold), lastByte));
        unsigned mask = static_cast<unsigned>(_mm256_movemask_epi8(hit));
        while (mask) {
            size_t p = i + static_cast<size_t>(__builtin_ctz(mask));
            if (contentFormAt(form, data + p)) return true;
            mask &= mask - 1;
        }
    }
    *at = i;
    return false;
}

inline bool contentFormInSse2(const ContentForm* form, const unsigned char* data, size_t size, size_t* at)
{
    size_t last = form->length - 1;
    const __m128i firstByte = _mm_set1_epi8(static_cast<char>(form->bytes[0]));
    const __m128i firstFold = _mm_set1_epi8(static_cast<char>(form->fold[0]));
    const __m128i lastByte = _mm_set1_epi8(static_cast<char>(form->bytes[last]));
    const __m128i lastFold = _mm_set1_epi8(static_cast<char>(form->fold[last]));
    size_t i = *at;
    for (; i + last + 16 <= size; i += 16) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + last));
        __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstFold), firstByte),
                                    _mm_cmpeq_epi8(_mm_or_si128(b, lastFold), lastByte));
        unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
        while (mask) {
            size_t p = i + static_cast<size_t>(__builtin_ctz(mask));
            if (contentFormAt(form, data + p)) return true;
            mask &= mask - 1;
        }
    }
    *at = i;
    return false;
}
#endif

// Whether the form lies somewhere in the `size` bytes at `data`.
inline bool contentFormIn(const ContentForm* form, const unsigned char* data, size_t size)
{
    if (form->length == 0) return true;
    if (size < form->length) return false;
    size_t i = 0;
#ifdef CONTENT_MATCH_X86
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2 ? contentFormInAvx2(form, data, size, &i) : contentFormInSse2(form, data, size, &i)) return true;
#endif
    for (; i + form->length <= size; ++i)
        if ((data[i] | form->fold[0]) == form->bytes[0] && contentFormAt(form, data + i)) return true;
    return false;
}

// Looks for the texts not found yet in a block of the file (the carried
// bytes of the block before it in front). True once every text was found.
inline bool scanContentBlock(ContentScan* scan, const unsigned char* data, size_t size)
{
    for (int t = 0; t < scan->textCount; ++t) {
        if (scan->found[t]) continue;
        const ContentText* text = &scan->texts[t];
        for (int f = 0; f < text->formCount; ++f) {
            if (contentFormIn(&text->forms[f], data, size)) {
                scan->found[t] = true;
                --scan->left;
                break;
            }
        }
    }
    return scan->left == 0;
}
