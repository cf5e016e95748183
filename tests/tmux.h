// End-to-end tests in a real terminal: a program run in a detached tmux
// session of its own (own server socket, no user configuration).
#pragma once

#include <string>
#include <vector>

#include "test_support.h"

class TmuxSession {
public:
    // Runs `commandLine` (a /bin/sh line) in a `columns` x `rows` pane, from host
    // directory `cwd` (empty: the current one), after applying `env`: "NAME=VALUE"
    // sets a variable, "NAME" removes it. Check ok() before use; error() says why not.
    TmuxSession(const std::string& commandLine, const std::vector<std::string>& env = {},
                const std::string& cwd = "", int columns = 80, int rows = 25);
    ~TmuxSession();                   // kills the session and removes its files
    TmuxSession(const TmuxSession&) = delete;
    TmuxSession& operator=(const TmuxSession&) = delete;

    bool ok() const { return started; }
    const std::string& error() const { return why; }

    void sendText(const std::string& text);   // typed literally
    void sendKey(const std::string& key);     // a tmux key name: Enter, Escape, C-c, Up, NPage, F1 ...
    std::string capture();                    // the visible pane, one line per row
    std::string captureWithAttributes();      // the same with the escape sequences of colours
    // Waits until the pane shows `text`; on timeout fails the current test,
    // printing the pane, and returns false.
    bool waitFor(const std::string& text, int timeoutMs = 10000);
    // Waits for the program to end; its exit code, or -1 (and a test failure) on timeout.
    int exitCode(int timeoutMs = 10000);
    bool ended();                             // the program has ended
    // The terminal settings (stty -g) in the pane before the program started and after it ended.
    std::string ttyBefore();
    std::string ttyAfter();
    std::string query(const std::string& format);   // tmux display -p, e.g. "#{cursor_flag}"
    // The pane takes a new size (SIGWINCH); waits until the program has drawn
    // its screen afresh for it (it must be waiting for a key). On timeout fails
    // the current test and returns false.
    bool resize(int columns, int rows, int timeoutMs = 10000);
    // The same without waiting for a repaint (for a screen that must not be
    // repainted): the new size, then a pause for the SIGWINCH to arrive.
    void resizeQuietly(int columns, int rows);
    // Everything the pane's program writes from now on is appended to `file`,
    // byte for byte (a command that should not start before: make it wait).
    void recordOutput(const std::string& file);
    void kill();

private:
    std::string tmux(const std::string& args, int* status = nullptr);
    std::string dir, socket, why;
    std::string recording;   // the file recordOutput appends to
    bool started = false;
};

// From the selection screen: Esc, Enter to "終了しますか？", then Esc to
// "カレント変更終了？" (`prompt`, the start of that line), so zek ends without
// changing directory. False when a screen did not come.
bool quitWithoutChangingDirectory(TmuxSession& s, const std::string& prompt = "カレント変更終了？");

// The rows of a captured pane, without their trailing blanks.
std::vector<std::string> paneRows(const std::string& screen);

// Drive C: at root/c with its work area C:\TMP and the nested archive
// C:\ARCHIVES\OUTER.LZH, a HOME of its own, and env(): the environment that
// runs the program on them with the archiver built here, free of the user's settings.
class OuterArchiveTmuxTest : public TempDirTest {
protected:
    OuterArchiveTmuxTest() : TempDirTest("zekarchive") {}
    void SetUp() override;
    std::vector<std::string> env();
};
