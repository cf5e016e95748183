// The program's environment: converted values, removal, and children inheriting it.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "harness.h"
#include "test_support.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

class EnvironmentTest : public ZekHostTest {};

}  // namespace

TEST_F(EnvironmentTest, ValuesAreConvertedBothWays)
{
    // "日本" in UTF-8 on the host, in CP932 for the program.
    setenv("ZEKTEST_JP", "\xE6\x97\xA5\xE6\x9C\xAC", 1);
    EXPECT_STREQ(dosGetEnv("ZEKTEST_JP"), "\x93\xFA\x96\x7B");
    EXPECT_EQ(dosPutEnv("ZEKTEST_SET=\x93\xFA\x96\x7B /S"), 0);
    EXPECT_STREQ(getenv("ZEKTEST_SET"), "\xE6\x97\xA5\xE6\x9C\xAC /S");
    EXPECT_STREQ(dosGetEnv("ZEKTEST_SET"), "\x93\xFA\x96\x7B /S");
    // A value that is not valid in the host charset is taken as it is.
    setenv("ZEKTEST_RAW", "\x93\xFA", 1);
    EXPECT_STREQ(dosGetEnv("ZEKTEST_RAW"), "\x93\xFA");
    EXPECT_EQ(dosGetEnv("ZEKTEST_UNSET"), nullptr);
}

TEST_F(EnvironmentTest, AnEmptyAssignmentRemovesTheVariable)
{
    EXPECT_EQ(dosPutEnv("LHA=-m"), 0);
    const char* before = dosGetEnv("LHA");
    ASSERT_NE(before, nullptr);
    EXPECT_STREQ(before, "-m");
    EXPECT_STREQ(dosGetEnv("LHA"), "-m");   // still valid while unchanged
    EXPECT_EQ(dosPutEnv("LHA="), 0);
    EXPECT_EQ(getenv("LHA"), nullptr);
    EXPECT_EQ(dosGetEnv("LHA"), nullptr);
    EXPECT_EQ(dosPutEnv("NOEQUALS"), -1);
    EXPECT_EQ(dosPutEnv("=VALUE"), -1);
}

TEST_F(EnvironmentTest, ChildrenInheritTheProgramsEnvironment)
{
    ASSERT_EQ(dosPutEnv("PROMPT=$p$g"), 0);
    ASSERT_EQ(dosPutEnv("ZEKTEST_NAME=\x93\xFA\x96\x7B"), 0);
    EXPECT_EQ(dosRunShell("echo \"[$PROMPT][$ZEKTEST_NAME]\""), 0);
    EXPECT_NE(screen().find("[$p$g][日本]"), std::string::npos) << screen();
    unsetenv("PROMPT");
    unsetenv("ZEKTEST_NAME");
}
