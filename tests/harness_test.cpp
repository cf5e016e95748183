// The harness itself: a test leaves the process environment as it found it.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

class ProbeTest : public ZekTest {
public:
    void TestBody() override {}
    using ZekTest::SetUp;
    using ZekTest::TearDown;
};

std::string envOr(const char* name, const char* missing)
{
    const char* v = getenv(name);
    return v ? v : missing;
}

// Puts a variable back as it was when the test began.
struct KeepVariable {
    const char* name;
    bool was;
    std::string value;
    explicit KeepVariable(const char* n) : name(n), was(getenv(n) != nullptr), value(was ? getenv(n) : "") {}
    ~KeepVariable()
    {
        if (was)
            setenv(name, value.c_str(), 1);
        else
            unsetenv(name);
    }
};

TEST(Harness, TearDownPutsBackTheEnvironmentTheTestFound)
{
    KeepVariable keep[] = {KeepVariable("ZEK_DRIVES"), KeepVariable("ZEKS"), KeepVariable("ZEK_LHA"),
                           KeepVariable("ZEK_HARNESS_PROBE")};
    setenv("ZEK_DRIVES", "C=/nowhere", 1);
    setenv("ZEKS", "/X", 1);   // SetUp unsets it
    unsetenv("ZEK_LHA");       // SetUp sets it
    setenv("ZEK_HARNESS_PROBE", "kept", 1);
    std::string home = envOr("HOME", "<unset>");
    {
        ProbeTest probe;
        probe.SetUp();
        EXPECT_NE(envOr("ZEK_DRIVES", ""), "C=/nowhere");
        EXPECT_EQ(getenv("ZEKS"), nullptr);
        setenv("ZEK_HARNESS_TEST_ONLY", "1", 1);   // set by a test body
        probe.TearDown();
    }
    EXPECT_EQ(envOr("ZEK_DRIVES", "<unset>"), "C=/nowhere");
    EXPECT_EQ(envOr("ZEKS", "<unset>"), "/X");
    EXPECT_EQ(getenv("ZEK_LHA"), nullptr);
    EXPECT_EQ(getenv("ZEK_HARNESS_TEST_ONLY"), nullptr);
    EXPECT_EQ(envOr("ZEK_HARNESS_PROBE", "<unset>"), "kept");
    EXPECT_EQ(envOr("HOME", "<unset>"), home);
}

}  // namespace
