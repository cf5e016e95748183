// The drive number of a DOS path, as the walk, the start-up and the drives read it.
#include <gtest/gtest.h>

#include "core/dos_paths.h"

namespace {

TEST(DriveOf, LettersOfEitherCaseAndNothingElse)
{
    struct Case {
        const char* path;
        int drive;
    } cases[] = {
        {"A:\\", 1}, {"c:\\DOC", 3}, {"Z:", 26}, {"z", 26},
        {"@:\\", 0}, {"[:\\", 0},    {"1:\\", 0}, {"\x81:\\", 0}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(driveOf(c.path), c.drive) << c.path;
}

}  // namespace
