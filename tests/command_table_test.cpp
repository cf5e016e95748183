// Loading the 26 command templates from ZEK.CFG.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command/command.h"
#include "driver/driver.h"
#include "harness.h"
#include "harness_user.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

// Checks how the command templates are read from ZEK.CFG: splitting into lines, the cut to 79
// bytes, conversion to CP932, the places searched and the fallback to defaults. Most tests write a
// file or set the environment, then call load(), which starts the host layer, resets the core
// state, fills the global CommandTable and returns it as strings. A line's position in the file
// decides its slot, whatever letter it begins with. One test calls the converter directly, and the
// last drives the program with scripted keys to see when the file is read.
class CommandTableTest : public ZekTest {
protected:
    // Loads the table with the current directory C:\; the templates as texts.
    std::vector<std::string> load()
    {
        EXPECT_EQ(chdir(cDir.c_str()), 0);
        std::string error;
        EXPECT_EQ(hostInit(&error), 0) << error;
        resetState();
        loadCommandTable();
        std::vector<std::string> table;
        // A null slot turns into a visible text, since building a std::string from a null pointer
        // is undefined.
        for (char* t : CommandTable) table.push_back(t ? t : "(null)");
        return table;
    }

    // Slot 0 gives "A:" and slot 25 gives "Z:".
    static std::string letterColon(int slot) { return std::string(1, char('A' + slot)) + ":"; }
};

TEST_F(CommandTableTest, WithoutAFileEveryLetterHoldsItselfAndAColon)
{
    std::vector<std::string> table = load();
    for (int slot = 0; slot < TEMPLATE_COUNT; slot++) EXPECT_EQ(table[slot], letterColon(slot));
}

TEST_F(CommandTableTest, LinesAreReadIn126ByteUnitsAndCutTo79)
{
    std::string line100 = "A:" + std::string(98, 'x');
    // Exactly one unit of text: the newline falls into the next unit and is read as an empty line,
    // so slot 1 is "" and "next" moves to slot 2. With 125 bytes the LF still fits the unit and
    // "next" stays in slot 1.
    std::string line126 = std::string(126, 'y');
    // The first unit holds the 126 z's, of which 79 are kept. The remaining "TAIL" is read as a
    // line of its own and takes slot 1, so one long line uses two slots.
    std::string line130 = std::string(126, 'z') + "TAIL";
    struct Case {
        const char* label;
        std::string content;
        std::vector<std::string> expected;   // the first slots; the rest must be letter and colon
    } cases[] = {
        {"100 bytes", line100 + "\r\nB:vi ZEK-FILENAME\r\n", {line100.substr(0, 79), "B:vi ZEK-FILENAME"}},
        {"130 bytes", line130 + "\r\nnext\r\n", {line130.substr(0, 79), "TAIL", "next"}},
        {"126 bytes", line126 + "\nnext\n", {line126.substr(0, 79), "", "next"}},
        {"125 bytes", std::string(125, 'w') + "\nnext\n", {std::string(79, 'w'), "next"}},
        {"LF only", "A:one\nB:two\n", {"A:one", "B:two"}},
        {"CR LF", "A:one\r\nB:two\r\n", {"A:one", "B:two"}},
        {"no final newline", "A:one\r\nB:two", {"A:one", "B:two"}},
        {"empty lines", "\r\n\r\nC:three\r\n", {"", "", "C:three"}},
        {"other letter kept", "B:first\r\n", {"B:first"}},
        {"Ctrl-Z ends the text", "A:one\r\n\x1A" "B:two\r\n", {"A:one"}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        writeFile("ZEK.CFG", c.content);
        std::vector<std::string> table = load();
        for (int slot = 0; slot < TEMPLATE_COUNT; slot++) {
            // Slots the file does not reach keep their default. An empty line does reach its slot
            // and leaves an empty template there, not the default.
            std::string want = slot < static_cast<int>(c.expected.size()) ? c.expected[slot]
                                                                         : letterColon(slot);
            EXPECT_EQ(table[slot], want) << c.label << ", slot " << slot;
            // Exactly the text and its terminator: the table owns no spare room.
            EXPECT_LE(table[slot].size(), 79u);
        }
    }
}

TEST_F(CommandTableTest, OnlyTheFirst26LinesAreUsed)
{
    std::string content;
    // Thirty lines, L0 to L29: slot 25 takes L25, and the last four have no slot to go to.
    for (int i = 0; i < 30; i++) content += "L" + std::to_string(i) + "\r\n";
    writeFile("ZEK.CFG", content);
    std::vector<std::string> table = load();
    EXPECT_EQ(table[0], "L0");
    EXPECT_EQ(table[25], "L25");
}

TEST_F(CommandTableTest, Utf8FileIsConvertedAndCp932FileKept)
{
    std::string utf8Line = "A:view ファイル ZEK-FILENAME";
    std::string cp932Line = utf8ToCp932(utf8Line);
    ASSERT_NE(cp932Line, utf8Line);

    writeFile("ZEK.CFG", utf8Line + "\r\nB:plain\r\n");
    std::vector<std::string> table = load();
    EXPECT_EQ(table[0], cp932Line);
    EXPECT_EQ(table[1], "B:plain");

    writeFile("ZEK.CFG", cp932Line + "\r\n");
    EXPECT_EQ(load()[0], cp932Line);

    // A character CP932 cannot hold becomes the geta mark; the rest converts.
    writeFile("ZEK.CFG", "A:echo \xF0\x9F\x98\x80 ファイル\r\n");
    EXPECT_EQ(load()[0], "A:echo \x81\xAC " + utf8ToCp932("ファイル"));

    // A byte-order mark in front of UTF-8 is not part of template A.
    writeFile("ZEK.CFG", "\xEF\xBB\xBF" "A:echo ZEK-FILENAME\r\nB:plain\r\n");
    table = load();
    EXPECT_EQ(table[0], "A:echo ZEK-FILENAME");
    EXPECT_EQ(table[1], "B:plain");
    writeFile("ZEK.CFG", "\xEF\xBB\xBF" + utf8Line + "\r\n");
    EXPECT_EQ(load()[0], cp932Line);
}

TEST_F(CommandTableTest, CutKeepsDoubleByteCharactersWhole)
{
    std::string kanji = utf8ToCp932("字");
    ASSERT_EQ(kanji.size(), 2u);
    // The first line has 78 + 2 = 80 bytes, so a plain cut at 79 would leave a lone lead byte; the
    // whole character goes and 78 bytes stay. The second has 77 + 2 = 79 bytes and fits exactly.
    writeFile("ZEK.CFG", std::string(78, 'a') + kanji + "\r\n" + std::string(77, 'b') + kanji + "\r\n");
    std::vector<std::string> table = load();
    EXPECT_EQ(table[0], std::string(78, 'a'));
    EXPECT_EQ(table[1], std::string(77, 'b') + kanji);
}

TEST_F(CommandTableTest, FoundInTheCurrentDirectoryFirstThenTheConfigDirectory)
{
    // The configuration directory must lie on a drive to be reached.
    setenv("XDG_CONFIG_HOME", (cDir + "/cfg").c_str(), 1);
    std::string configDir = cDir + "/cfg/zek";
    std::filesystem::create_directories(configDir);
    {
        FILE* f = fopen((configDir + "/ZEK.CFG").c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs("A:from config\r\n", f);
        fclose(f);
    }
    EXPECT_EQ(load()[0], "A:from config");
    // The configuration directory still holds its file, so this shows that the current directory
    // wins.
    writeFile("ZEK.CFG", "A:from here\r\n");
    EXPECT_EQ(load()[0], "A:from here");
}

// Drives need not hold the user's home: the configuration directory and the
// directories along PATH are searched on the host all the same.
TEST_F(CommandTableTest, FoundOutsideEveryDrive)
{
    std::string outside = root + "/outside";
    std::filesystem::create_directories(outside + "/zek");
    std::filesystem::create_directories(outside + "/bin");
    // ASSERT_NE returns from the lambda only, so a failed open is reported but does not end the
    // test.
    auto put = [](const std::string& path, const char* text) {
        FILE* f = fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
    };
    // The lower-case name is deliberate input: the search must find the file in this spelling too.
    put(outside + "/zek/zek.cfg", "A:from the config directory\r\n");
    // The value is copied into savedPath because a later setenv may invalidate the pointer getenv
    // returned.
    const char* oldPath = getenv("PATH");
    std::string savedPath = oldPath ? oldPath : "";
    setenv("XDG_CONFIG_HOME", outside.c_str(), 1);
    EXPECT_EQ(load()[0], "A:from the config directory");
    put(outside + "/bin/ZEK.CFG", "A:along PATH\r\n");
    setenv("PATH", (outside + "/bin:" + savedPath).c_str(), 1);
    // Both files exist by now, so a directory along PATH is shown to come before the configuration
    // directory.
    EXPECT_EQ(load()[0], "A:along PATH");
    setenv("PATH", savedPath.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
}

TEST_F(CommandTableTest, UnreadableFileGivesTheDefaults)
{
    writeFile("ZEK.CFG", "A:secret\r\n");
    // The directories must be open to the ordinary user, so that the file's own mode 0 is the one
    // thing that stops the reading.
    chmod(root.c_str(), 0755);
    chmod(cDir.c_str(), 0755);
    ASSERT_EQ(chmod((cDir + "/ZEK.CFG").c_str(), 0), 0);
    // As an ordinary user: root reads every file.
    int result = runAsUser([this] {
        std::string error;
        if (chdir(cDir.c_str()) != 0 || hostInit(&error) != 0) return 10;
        resetState();
        loadCommandTable();
        // The result number carries the failing slot out of the callback: 23, for example, means
        // slot 3 did not hold "D:".
        for (int slot = 0; slot < TEMPLATE_COUNT; slot++)
            if (!CommandTable[slot] || CommandTable[slot] != letterColon(slot)) return 20 + slot;
        return 0;
    });
    EXPECT_EQ(result, 0) << "10: no start; 20 + N: slot N is not the default";
}

TEST(Utf8ToCp932, ConvertsValidUtf8AndRefusesEverythingElse)
{
    struct Case {
        std::string in;
        int result;
        std::string out;
    } cases[] = {
        {"A:less ZEK-FILENAME", 0, "A:less ZEK-FILENAME"},
        {"A:表示 ﾌｧｲﾙ", 0, utf8ToCp932("A:表示 ﾌｧｲﾙ")},
        {"\xF0\x9F\x98\x80!", 0, "\x81\xAC!"},   // no CP932 form: the geta mark
        {"\xC0\x80", -1, ""},                       // overlong
        {"\xED\xA0\x80", -1, ""},                   // a surrogate
        {"\xF4\x90\x80\x80", -1, ""},               // beyond U+10FFFF
        {"ab\xE3\x81", -1, ""},                      // cut short
        {"\x82\xA0\x82\xA2", -1, ""},                // Shift-JIS bytes
    };
    for (const Case& c : cases) {
        // The buffer is compared only after a success; on a refusal the test makes no demand on
        // its content.
        char out[64] = "untouched";
        EXPECT_EQ(dosUtf8ToCp932(c.in.c_str(), out, sizeof out), c.result) << c.in;
        if (c.result == 0) { EXPECT_EQ(std::string(out), c.out) << c.in; }
    }
    // Four bytes hold three characters and the terminator. "abcd" would need five and is refused
    // as a whole instead of being cut; "abc" fits exactly.
    char small[4];
    EXPECT_EQ(dosUtf8ToCp932("abcd", small, sizeof small), -1);
    EXPECT_EQ(dosUtf8ToCp932("abc", small, sizeof small), 0);
    EXPECT_STREQ(small, "abc");
}

}  // namespace

// The templates are read when something needs them: a search alone (and so
// pipe mode) never looks for ZEK.CFG; the template screen reads it.
TEST_F(CommandTableTest, ReadOnlyWhenATemplateIsNeeded)
{
    writeFile("ZEK.CFG", "A:from the file\r\n");
    writeFile("DOC/README.TXT", "r");
    headlessStart(25, 3);
    headlessKeys("\r\x1b\r\x1b");   // start, then leave the selection screen
    EXPECT_EQ(chdir(cDir.c_str()), 0);
    run({"/S", "C:\\DOC", "*.TXT"});
    // The start-up and a complete search have run, and still no slot has been filled.
    for (char* t : CommandTable) EXPECT_EQ(t, nullptr);

    headlessStart(25, 3);
    headlessKeys("\r,\x1b\x1b\r\x1b");   // the template screen, then out
    run({"/S", "C:\\DOC", "*.TXT"});
    // The table was all null after the first run, so this text was read during the second. The
    // null check comes first because EXPECT_STREQ could not tell a missing template from a wrong
    // one as clearly.
    ASSERT_NE(CommandTable[0], nullptr);
    EXPECT_STREQ(CommandTable[0], "A:from the file");
}
