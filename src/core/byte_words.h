// Eight bytes at a time: the tests the catalogue reader and the name checks
// make of every byte of a short text, on words loaded from inside the text
// only (a text shorter than a word is copied into a filled one).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint64_t WORD_ONES = 0x0101010101010101ull;
constexpr uint64_t WORD_HIGHS = 0x8080808080808080ull;
constexpr bool WORDS_READ_IN_ORDER = std::endian::native == std::endian::little;

inline uint64_t loadWord(const char* p)
{
    uint64_t w;
    memcpy(&w, p, 8);
    return w;
}

// The bytes of `w` that are `c`, as their high bits; the lowest one set is
// always such a byte (others above it may be set wrongly).
inline uint64_t bytesEqual(uint64_t w, unsigned char c)
{
    uint64_t v = w ^ (WORD_ONES * c);
    return (v - WORD_ONES) & ~v & WORD_HIGHS;
}

// Not zero when a byte of `w` is below `n` (at most 0x80).
inline uint64_t bytesBelow(uint64_t w, unsigned char n) { return (w - WORD_ONES * n) & ~w & WORD_HIGHS; }

// Where the lowest byte that `found` marks stands in its word.
inline size_t firstMarked(uint64_t found) { return static_cast<size_t>(std::countr_zero(found)) / 8; }

// The `length` bytes at `text` (fewer than 8) in a word whose other bytes are `fill`.
inline uint64_t shortWord(const char* text, size_t length, unsigned char fill)
{
    uint64_t w = WORD_ONES * fill;
    memcpy(&w, text, length);
    return w;
}
