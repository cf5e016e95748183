// The name checks every catalogue line and listing goes through: a byte that
// makes a name unfit is seen wherever it stands, in names of every length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "search/search.h"

namespace {

// The rule, a byte at a time: a double-byte character's second byte may be
// anything; no separator, control byte or (for a member) ':'.
bool fitsOneFile(const std::string& name, bool colonAllowed)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.size(); i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFE)) && i + 1 < name.size()) {
            i++;
            continue;
        }
        if ((c == ':' && !colonAllowed) || c == '\\' || c == '/' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

bool plainAscii(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name)
        if (c < 0x20 || c > 0x7E || c == '\\' || c == '/' || c == ':') return false;
    return true;
}

}  // namespace

TEST(EntryNamesTest, EveryByteIsSeenWhereverItStands)
{
    const unsigned char odd[] = {0x01, 0x1F, 0x20, 0x2E, 0x2F, 0x3A, 0x5C, 0x7E, 0x7F, 0x80, 0x81, 0x9F, 0xA0, 0xE0, 0xFE, 0xFF};
    for (size_t length = 1; length <= 19; length++)
        for (size_t k = 0; k < length; k++)
            for (unsigned char c : odd) {
                std::string name(length, 'N');
                name[k] = static_cast<char>(c);
                SCOPED_TRACE(testing::Message() << length << " " << k << " " << int(c));
                EXPECT_EQ(isFileName(name.data(), name.size()) != 0, fitsOneFile(name, true));
                EXPECT_EQ(isBaseName(name.data(), name.size()) != 0, fitsOneFile(name, false));
                EXPECT_EQ(isPlainFileName(name.data(), name.size()) != 0, plainAscii(name));
            }
    for (const char* name : {".", "..", "...", ".A", "A."}) {
        EXPECT_EQ(isFileName(name, strlen(name)) != 0, fitsOneFile(name, true)) << name;
        EXPECT_EQ(isPlainFileName(name, strlen(name)) != 0, plainAscii(name)) << name;
    }
}
