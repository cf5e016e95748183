/*
 * Holds rendered screens against files kept in the source tree, or rewrites those files when the
 * environment asks for it. Both public checks end in compareStored, which works on whole byte
 * strings and calls diff only once they are known to differ. The headless check looks at the
 * characters first and goes on to the attributes only when the characters match.
 */
#include "stored_screen.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/console/headless.h"
#include "test_support.h"

namespace {

std::string screenPath(const std::string& name, const char* suffix)
{
    return std::string(ZEK_SOURCE_DIR) + "/tests/screens/" + name + suffix;
}

bool updating()
{
    const char* v = std::getenv("ZEK_UPDATE_SCREENS");
    return v && std::string(v) == "1";
}

// Expected and actual row by row; rows that differ are marked with '!'.
std::string diff(const std::string& expected, const std::string& actual)
{
    std::vector<std::string> e = lines(expected), a = lines(actual);
    // The longer text sets the row count, so a row missing on one side shows as "<no row>" instead
    // of being dropped.
    size_t n = e.size() > a.size() ? e.size() : a.size();
    std::ostringstream out;
    for (size_t i = 0; i < n; i++) {
        bool haveE = i < e.size(), haveA = i < a.size();
        bool same = haveE && haveA && e[i] == a[i];
        char num[32];
        std::snprintf(num, sizeof num, "%2zu", i + 1);
        if (same) {
            out << "  " << num << " |" << e[i] << "\n";
            continue;
        }
        out << "! " << num << " expected |" << (haveE ? e[i] : "<no row>") << "|\n";
        out << "! " << num << " actual   |" << (haveA ? a[i] : "<no row>") << "|\n";
    }
    return out.str();
}

::testing::AssertionResult compareStored(const std::string& path, const std::string& actual,
                                         const char* what)
{
    if (updating()) {
        std::ofstream(path, std::ios::binary) << actual;
        return ::testing::AssertionSuccess();
    }
    // readHostFile returns an empty string for a missing file too, so the probe is what tells "not
    // stored" from "stored empty".
    std::ifstream probe(path, std::ios::binary);
    if (!probe) return ::testing::AssertionFailure() << "no stored " << what << " " << path
                                                     << "; actual:\n" << actual;
    std::string expected = readHostFile(path);
    if (expected == actual) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << " differs from " << path << ":\n"
                                         << diff(expected, actual);
}

}  // namespace

::testing::AssertionResult screenIs(const std::string& name, const std::string& actual)
{
    return compareStored(screenPath(name, ".txt"), actual, "screen");
}

std::string headlessAttrText()
{
    std::string text;
    // Rows and columns count from 1, and a negative attribute marks the edge, so the screen's size
    // is never needed here.
    for (int row = 1;; row++) {
        if (headlessAttr(1, row) < 0) break;
        std::string line;
        int first = 1, attr = headlessAttr(1, row);
        for (int col = 2;; col++) {
            int a = headlessAttr(col, row);
            // The negative value past the last column differs from the running attribute as well,
            // which closes the last run: ten cells of 1E and seventy of 07 give "1-10:1E
            // 11-80:07".
            if (a == attr) continue;
            char run[64];
            std::snprintf(run, sizeof run, "%s%d-%d:%02X", line.empty() ? "" : " ", first, col - 1,
                          attr);
            line += run;
            if (a < 0) break;
            first = col;
            attr = a;
        }
        text += line + "\n";
    }
    return text;
}

::testing::AssertionResult headlessScreenIs(const std::string& name)
{
    ::testing::AssertionResult rows = screenIs(name, headlessScreenUtf8());
    if (!rows) return rows;
    std::string attrPath = screenPath(name, ".attr");
    // This holds when updating too: an attribute file is rewritten only where one already exists,
    // so a new one has to be created, even empty, first.
    if (!std::ifstream(attrPath)) return rows;
    return compareStored(attrPath, headlessAttrText(), "attributes");
}
