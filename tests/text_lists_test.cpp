// Lists split at a delimiter, as the start-up, the status screen and the
// entry texts read them: one reader for all of them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text.h"

namespace {

using V = std::vector<std::string>;

// Collects the tokens and also checks the end: the position must rest on the closing NUL, and one
// more call must return null again.
V tokens(const char* list, char delimiter)
{
    V out;
    size_t length = 99;
    const char* at = list;
    while (const char* token = nextToken(&at, delimiter, &length)) out.emplace_back(token, length);
    EXPECT_EQ(*at, '\0') << "the end of the list is where the reading stops";
    EXPECT_EQ(nextToken(&at, delimiter, &length), nullptr);
    return out;
}

V pieces(const char* list, char delimiter)
{
    V out;
    size_t length;
    // takePiece returns where the next piece starts, or null after the last one. The test is on
    // the pointer, not on the text, so an empty list still yields one empty piece.
    for (const char* at = list; at;) {
        const char* piece = at;
        at = takePiece(piece, delimiter, &length);
        out.emplace_back(piece, length);
    }
    return out;
}

TEST(TextLists, TokensSkipEmptyPiecesAndPiecesKeepThem)
{
    // Two delimiters always bound three pieces, so ",," gives three empty ones but no token.
    struct Case {
        const char* list;
        char delimiter;
        V tokens, pieces;
    } cases[] = {
        {"Vux,C:\\SRV,D:\\", ',', {"Vux", "C:\\SRV", "D:\\"}, {"Vux", "C:\\SRV", "D:\\"}},
        {"Vux,,C:\\,", ',', {"Vux", "C:\\"}, {"Vux", "", "C:\\", ""}},
        {",,", ',', {}, {"", "", ""}},
        {"", ',', {}, {""}},
        {"Vux.TXT..DOC.", '.', {"Vux", "TXT", "DOC"}, {"Vux", "TXT", "", "DOC", ""}},
        {" , ", ',', {" ", " "}, {" ", " "}},   // blanks are the caller's
        {"\x95,X", ',', {"\x95", "X"}, {"\x95", "X"}},   // ',' is no trail byte
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tokens(c.list, c.delimiter), c.tokens) << c.list;
        EXPECT_EQ(pieces(c.list, c.delimiter), c.pieces) << c.list;
    }
}

TEST(TextLists, ATokenCopiedWholeOrSaidToBeCut)
{
    // Six bytes hold five characters and the NUL. "C:\AB" just fits; "C:\ABC" is cut to the same
    // five and reported as false. The length argument ends the token, so ",X" is never copied.
    char out[6];
    EXPECT_TRUE(copyToken(out, sizeof out, "C:\\AB,X", 5));
    EXPECT_STREQ(out, "C:\\AB");
    EXPECT_FALSE(copyToken(out, sizeof out, "C:\\ABC,X", 6));
    EXPECT_STREQ(out, "C:\\AB");
    EXPECT_TRUE(copyToken(out, sizeof out, "", 0));
    EXPECT_STREQ(out, "");
}

}  // namespace
