// matchesSpec against a plain reading of the pattern lists: every piece of
// nameList and extList but the placeholder, cut to 8 and 3 bytes, tried with
// matchPattern on the upper-cased parts of the name (its first piece and,
// behind it, its last).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/search_argument.h"
#include "driver/driver.h"
#include "search/search.h"

namespace {

std::vector<std::string> pieces(const char* list, char delimiter, size_t width)
{
    std::vector<std::string> out;
    std::string piece;
    for (const char* p = list;; p++) {
        if (*p == delimiter || !*p) {
            if (!piece.empty()) out.push_back(piece.substr(0, width));
            piece.clear();
            if (!*p) break;
        } else {
            piece += *p;
        }
    }
    if (!out.empty()) out.erase(out.begin());   // the placeholder
    return out;
}

bool reference(const std::string& name)
{
    if (name.empty()) return false;
    // The name part is the first non-empty piece between dots, the extension
    // part the last one behind it.
    std::vector<std::string> nonEmpty;
    std::string piece;
    for (char c : name + ".") {
        if (c != '.') {
            piece += c;
        } else if (!piece.empty()) {
            nonEmpty.push_back(piece);
            piece.clear();
        }
    }
    std::string parts[2];
    if (!nonEmpty.empty()) parts[0] = nonEmpty.front().substr(0, 8);
    if (nonEmpty.size() > 1) parts[1] = nonEmpty.back().substr(0, 3);
    for (std::string& part : parts) upcaseSjis(part.data());
    bool extOk = strlen(searchArgument.extList) > 0 && searchArgument.extList[strlen(searchArgument.extList) - 1] == '.' && parts[1].empty();
    for (const std::string& p : pieces(searchArgument.extList, '.', 3)) extOk = extOk || matchPattern(p.c_str(), parts[1].c_str()) == 0;
    if (!extOk) return false;
    for (const std::string& p : pieces(searchArgument.nameList, ',', 8))
        if (matchPattern(p.c_str(), parts[0].c_str()) == 0) return true;
    return false;
}

TEST(MatchesSpec, AgreesWithThePatternListsOnRandomSearchArgumentsAndNames)
{
    std::mt19937 random(20261220);
    const char specBytes[] = "ABab?*.,\x83z\x88";
    const char nameBytes[] = "ABab.\x83z\x88 ";
    auto draw = [&random](const char* bytes, size_t count, size_t maxLength) {
        std::string s(random() % (maxLength + 1), ' ');
        for (char& c : s) c = bytes[random() % count];
        return s;
    };
    int matched = 0;
    for (int i = 0; i < 3000; i++) {
        resetState();
        std::string spec = draw(specBytes, sizeof specBytes - 1, 14);
        parseSearchSpec(spec.c_str());
        for (int j = 0; j < 40; j++) {
            std::string name = draw(nameBytes, sizeof nameBytes - 1, 14);
            bool want = reference(name);
            matched += want;
            ASSERT_EQ(matchesSpec(name.c_str()) != 0, want) << "spec \"" << spec << "\" name \"" << name << "\"";
        }
    }
    EXPECT_GT(matched, 1000);   // the draw reaches both answers often
}

TEST(MatchesSpec, NothingMatchesOnceTheStateIsReset)
{
    parseSearchSpec("*.*");
    ASSERT_TRUE(matchesSpec("README.TXT"));
    resetState();
    EXPECT_FALSE(matchesSpec("README.TXT"));
}

}  // namespace
