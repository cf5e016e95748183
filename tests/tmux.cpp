/*
 * Runs a program in a private tmux server and lets a test type into it and read its screen. The
 * constructor writes a shell script into a temporary directory and starts it in a detached
 * session. After that, keys, captures and resizes go out as separate tmux commands through popen,
 * while the exit code and terminal settings come back as files the script leaves in that
 * directory. The waiting methods poll the pane or those files until a deadline and report a
 * timeout as a test failure.
 */
#include "tmux.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Reads to end of file before pclose, so a command with much output cannot block on a full pipe.
// The status is -1 when popen fails or the command did not exit normally.
std::string run(const std::string& command, int* status)
{
    std::string text;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        if (status) *status = -1;
        return text;
    }
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
    int st = pclose(p);
    if (status) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return text;
}

std::string chomp(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

void nap() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

}  // namespace

TmuxSession::TmuxSession(const std::string& commandLine, const std::vector<std::string>& env,
                         const std::string& cwd, int columns, int rows)
{
    dir = makeTempDir("zektmux");
    if (dir.empty()) {
        why = "cannot create a temporary directory";
        return;
    }
    socket = dir + "/socket";
    // The wrapper notes the terminal settings around the program and its exit
    // code, then keeps the pane open so that its last screen can be read. It
    // runs the program as a job of its own (as an interactive shell does), so
    // Ctrl-C and Ctrl-Z reach only the program; a stopped program counts as
    // ended with 148.
    std::ofstream script(dir + "/run.sh");
    // INT is given a handler instead of being ignored: the wrapper outlives a Ctrl-C, yet the
    // program starts with the default action, since a child shell inherits only ignored signals.
    script << "set -m\ntrap true INT\n";
    if (!cwd.empty()) script << "cd " << shellQuote(cwd) << " || exit 99\n";
    for (const std::string& e : env) {
        // Split at the first '=' only, so "ZEK_DRIVES=C=/x/c" sets ZEK_DRIVES to "C=/x/c". The
        // name goes into the script unquoted and must be a plain shell identifier.
        size_t eq = e.find('=');
        if (eq == std::string::npos)
            script << "unset " << e << "\n";
        else
            script << "export " << e.substr(0, eq) << "=" << shellQuote(e.substr(eq + 1)) << "\n";
    }
    // The order matters: $? is saved before stty overwrites it, and tty.after is written before
    // rc, so it can be read once ended() is true. The rename makes rc appear with its content
    // already in it; a plain redirection would create it empty first.
    script << "stty -g > " << shellQuote(dir + "/tty.before") << " 2>/dev/null\n"
           << "sh -c " << shellQuote(commandLine) << "\n"
           << "rc=$?\n"
           << "stty -g > " << shellQuote(dir + "/tty.after") << " 2>/dev/null\n"
           << "echo $rc > " << shellQuote(dir + "/rc.new") << " && mv " << shellQuote(dir + "/rc.new")
           << " " << shellQuote(dir + "/rc") << "\n"
           << "exec sleep 100000\n";
    // Closing flushes the script to disk before tmux starts a shell on it.
    script.close();
    int status = 0;
    // Quoted twice: the inner level is for the shell tmux starts in the pane, the outer one for
    // the shell behind popen.
    std::string out = tmux("new-session -d -s zek -x " + std::to_string(columns) + " -y " +
                               std::to_string(rows) + " " + shellQuote("sh " + shellQuote(dir + "/run.sh")),
                           &status);
    if (status != 0) {
        why = "tmux did not start: " + out;
        return;
    }
    started = true;
}

TmuxSession::~TmuxSession()
{
    // The server goes first, because reaching it needs the socket inside the directory removed
    // next.
    kill();
    if (!dir.empty()) {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
}

std::string TmuxSession::tmux(const std::string& args, int* status)
{
    // Error messages are merged into the output, which is how the constructor can put tmux's own
    // words into error().
    return run("tmux -S " + shellQuote(socket) + " -f /dev/null " + args + " 2>&1", status);
}

void TmuxSession::sendText(const std::string& text)
{
    // With -l the text "Enter" is typed as five letters, and -- lets the text begin with a dash.
    if (started) tmux("send-keys -t zek -l -- " + shellQuote(text));
}

void TmuxSession::sendKey(const std::string& key)
{
    if (started) tmux("send-keys -t zek " + shellQuote(key));
}

std::string TmuxSession::capture() { return started ? tmux("capture-pane -p -t zek") : ""; }

std::string TmuxSession::captureWithAttributes() { return started ? tmux("capture-pane -p -e -t zek") : ""; }

// Looks at least once, even with a timeout of 0. Rows are joined by '\n', so the text may span
// several. Text still standing from an earlier screen matches at once, so wait for something the
// new screen alone shows.
bool TmuxSession::waitFor(const std::string& text, int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string screen;
    do {
        screen = capture();
        if (screen.find(text) != std::string::npos) return true;
        nap();
    } while (std::chrono::steady_clock::now() < end);
    ADD_FAILURE() << "the terminal did not show \"" << text << "\" within " << timeoutMs
                  << " ms; it shows:\n" << screen;
    return false;
}

bool TmuxSession::ended() { return fs::exists(dir + "/rc"); }

int TmuxSession::exitCode(int timeoutMs)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= end) {
            ADD_FAILURE() << "the program did not end within " << timeoutMs << " ms; the terminal shows:\n"
                          << capture();
            return -1;
        }
        nap();
    }
    return atoi(readHostFile(dir + "/rc").c_str());
}

std::string TmuxSession::ttyBefore() { return chomp(readHostFile(dir + "/tty.before")); }
std::string TmuxSession::ttyAfter() { return chomp(readHostFile(dir + "/tty.after")); }

std::string TmuxSession::query(const std::string& format)
{
    return started ? chomp(tmux("display-message -p -t zek " + shellQuote(format))) : "";
}

bool TmuxSession::resize(int columns, int rows, int timeoutMs)
{
    if (!started) return false;
    // The program takes the new size with its SIGWINCH and, waiting for a key,
    // draws the whole screen afresh (a clear first). A key sent before that
    // could come first, so the pane's output is watched for the clear.
    const std::string clear = "\x1b[H\x1b[2J";
    // A pane has one output pipe at a time, so while recordOutput() holds it the recording itself
    // is watched.
    bool ownPipe = recording.empty();
    const std::string out = ownPipe ? dir + "/resize.out" : recording;
    std::error_code ec;
    if (ownPipe) {
        fs::remove(out, ec);
        tmux("pipe-pane -t zek -o " + shellQuote("cat >> " + shellQuote(out)));
    }
    // Taken before the resize, so that clears already in the recording do not count as the new
    // repaint.
    size_t from = ownPipe ? 0 : readHostFile(out).size();
    tmux("resize-window -t zek -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool repainted = false;
    while (!(repainted = readHostFile(out).find(clear, from) != std::string::npos) &&
           std::chrono::steady_clock::now() < end)
        nap();
    // Without a command pipe-pane closes the pipe; a recording is left running.
    if (ownPipe) tmux("pipe-pane -t zek");
    if (!repainted)
        ADD_FAILURE() << "no repaint for " << columns << " x " << rows << " within " << timeoutMs
                      << " ms; the terminal shows:\n" << capture();
    return repainted;
}

void TmuxSession::resizeQuietly(int columns, int rows)
{
    if (started) tmux("resize-window -t zek -x " + std::to_string(columns) + " -y " + std::to_string(rows));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

void TmuxSession::recordOutput(const std::string& file)
{
    if (!started) return;
    tmux("pipe-pane -t zek -o " + shellQuote("cat >> " + shellQuote(file)));
    // Tells resize() that the pipe is taken and which file to search.
    recording = file;
}

// Clearing the flag makes a second call, such as the destructor's, do nothing. The directory stays
// until destruction, so the exit code and terminal settings remain readable.
void TmuxSession::kill()
{
    if (!started) return;
    tmux("kill-server");
    started = false;
}

// Each key waits for its prompt, so none is typed at the wrong screen. It returns right after the
// last Escape; use exitCode() to wait for the end.
bool quitWithoutChangingDirectory(TmuxSession& s, const std::string& prompt)
{
    s.sendKey("Escape");
    if (!s.waitFor("終了しますか？")) return false;
    s.sendKey("Enter");
    if (!s.waitFor(prompt)) return false;
    s.sendKey("Escape");
    return true;
}

// Blank rows are kept as empty strings, so index 0 is the top row of the pane.
std::vector<std::string> paneRows(const std::string& screen)
{
    std::vector<std::string> rows;
    std::istringstream in(screen);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == ' ') line.pop_back();
        rows.push_back(line);
    }
    return rows;
}

void OuterArchiveTmuxTest::SetUp()
{
    // Leaves SetUp if the base class failed fatally, before anything is created under root.
    ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
    fs::create_directories(root + "/c/TMP");
    fs::create_directories(root + "/c/ARCHIVES");
    fs::create_directories(root + "/home");
    fs::copy_file(std::string(ZEK_FIXTURES) + "/OUTER.LZH", root + "/c/ARCHIVES/OUTER.LZH");
}

std::vector<std::string> OuterArchiveTmuxTest::env()
{
    // Entries without '=' are unset by the session's script, so values from the developer's own
    // shell do not reach the program.
    return {"ZEK_DRIVES=C=" + root + "/c", "TMP=C:\\TMP", "HOME=" + root + "/home",
            std::string("ZEK_LHA=") + ZEK_LHA_BINARY, "LC_ALL=C.UTF-8", "LHA=-x1", "COMSPEC",
            "ZEKS", "ZEKP", "ZEKD", "LHARC", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "ZEK_CD_FILE",
            "XDG_RUNTIME_DIR", "ZEK_ARCHIVES"};
}
