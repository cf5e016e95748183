// The filter of the selection screen: the entries whose text holds every
// word typed, in store order, and the list as shown (the whole store while
// no filter is set).
#include <cstring>

#include "core/limits.h"
#include "core/result_store.h"
#include "core/sjis.h"
#include "core/text.h"
#include "search/search.h"
#include "select/select.h"

char listFilter[FILTER_SIZE];

static int filterOn;                 // a filter narrows the list
static int shown[MAX_RESULTS];       // store index of each position shown
static int shownTotal;

void resetListFilter()
{
    listFilter[0] = '\0';
    filterOn = 0;
    shownTotal = 0;
}

int shownCount()
{
    return filterOn ? shownTotal : static_cast<int>(resultStore.entryCount);
}

int shownEntry(int position)
{
    return filterOn ? shown[position] : position;
}

int shownPosition(int index)
{
    if (!filterOn) return index;
    for (int p = 0; p < shownTotal; ++p)
        if (shown[p] == index) return p;
    return -1;
}

// A blank, or the double-byte blank of a Japanese keyboard, ends a word.
static size_t blankWidth(const char* at)
{
    if (*at == ' ') return 1;
    if (static_cast<unsigned char>(at[0]) == 0x81 && static_cast<unsigned char>(at[1]) == 0x40) return 2;
    return 0;
}

// Whether the upper-cased `text` holds `word` (upper-cased, `length` bytes)
// starting on one of its characters: a word never matches the trail byte of
// a double-byte character.
static bool holdsWord(const char* text, const char* word, size_t length)
{
    for (size_t at = 0; text[at] != '\0'; at += sjisCharWidth(text, at))
        if (strncmp(text + at, word, length) == 0) return true;
    return false;
}

int entryHoldsFilter(const char* entry, const char* filter)
{
    char text[TEXT_SIZE];
    char words[FILTER_SIZE];
    copyText(text, entry, sizeof text);
    copyText(words, filter, sizeof words);
    upcaseSjis(text);
    upcaseSjis(words);
    const char* at = words;
    for (;;) {
        size_t width;
        while ((width = blankWidth(at)) != 0) at += width;
        if (*at == '\0') return 1;
        size_t length = 0;
        while (at[length] != '\0' && blankWidth(at + length) == 0) length += sjisCharWidth(at, length);
        if (!holdsWord(text, at, length)) return 0;
        at += length;
    }
}

static int filterHasWords(const char* filter)
{
    for (const char* at = filter; *at != '\0';) {
        size_t width = blankWidth(at);
        if (width == 0) return 1;
        at += width;
    }
    return 0;
}

void applyListFilter()
{
    filterOn = filterHasWords(listFilter);
    if (!filterOn) return;
    int count = static_cast<int>(resultStore.entryCount);
    if (count > MAX_RESULTS) count = MAX_RESULTS;
    shownTotal = 0;
    for (int i = 0; i < count; ++i) {
        const char* text = resultStore.entryText[i];
        if (entryHoldsFilter(text ? text : "", listFilter)) shown[shownTotal++] = i;
    }
}

int listFiltered()
{
    return filterOn;
}
