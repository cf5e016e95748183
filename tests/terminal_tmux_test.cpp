// The real binary in a real terminal (tmux).
#include <gtest/gtest.h>

#include "tmux.h"

namespace {

TEST(Tmux, RunsAProgramAndReadsItsScreenAndExitCode)
{
    TmuxSession s("printf 'hello %s\\n' \"$GREETING\"; pwd; read line; echo \"got $line\"; exit 7",
                  {"GREETING=world", "HOME"}, "/tmp");
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("hello world"));
    EXPECT_NE(s.capture().find("/tmp"), std::string::npos);
    s.sendText("it's");
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor("got it's"));
    EXPECT_EQ(s.exitCode(), 7);
    EXPECT_EQ(s.ttyBefore(), s.ttyAfter());
    EXPECT_EQ(s.query("#{pane_width}x#{pane_height}"), "80x25");
}

}  // namespace
