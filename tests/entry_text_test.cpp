// Taking an entry text apart at its '>' separators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/entry_text.h"

namespace {

std::vector<std::string> components(const char* text)
{
    std::vector<std::string> pieces;
    size_t length;
    for (const char* p = text; (p = nextComponent(p, &length)) != nullptr; p += length) pieces.emplace_back(p, length);
    return pieces;
}

TEST(EntryText, ComponentsBetweenRunsOfArrows)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(components(""), V{});
    EXPECT_EQ(components(">>"), V{});
    EXPECT_EQ(components(" >OUTER.LZH>A.TXT"), (V{" ", "OUTER.LZH", "A.TXT"}));
    EXPECT_EQ(components(">OUTER.LZH>>INNER.LZH>"), (V{"OUTER.LZH", "INNER.LZH"}));
    EXPECT_EQ(components("\x95\\>B"), (V{"\x95\\", "B"}));
}

}  // namespace
