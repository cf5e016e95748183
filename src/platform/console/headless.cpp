// The headless console: the cell model with scripted keys, for tests.
#include "platform/console/headless.h"

#include <cstdio>
#include <cstring>
#include <deque>

#include "platform/console/console_model.h"
#include "platform/host/host.h"

namespace {

enum { PC98_FIRST_KEY = 0x15, PC98_KEYS = 8, KEY_DEF_SIZE = 6 };

// The strings the editing keys of a PC-98 produce before any program remaps
// them: ROLL UP, ROLL DOWN, INS, DEL, up, left, right, down.
const unsigned char defaultKeyDefs[PC98_KEYS][KEY_DEF_SIZE] = {
    {0x12}, {0x03}, {0x10}, {0x7F}, {0x0B}, {0x08}, {0x0C}, {0x0A},
};

// getKey looks at resizeRows first, then pc98Key, and takes bytes only if both are 0.
struct Press {                // one key press of the script
    std::string bytes;
    int pc98Key = 0;          // a programmable key: its string is taken when it is pressed
    int resizeRows = 0;       // not a key: the screen takes this many rows
};
struct TypeAhead {            // keys typed once the screen shows a text
    std::string bytes;
    std::string shown;        // UTF-8
};

std::deque<unsigned char> waiting;   // the keyboard buffer
std::deque<TypeAhead> ahead;
std::deque<Press> script;
unsigned char keyDefs[PC98_KEYS][KEY_DEF_SIZE];
int keyDefCalls = 0;
std::string keyDefLog;

// A zero byte ends the string early; six nonzero bytes are all taken. The key must have passed
// isPc98Key, as it indexes the table unchecked.
std::string keyString(int key)
{
    const unsigned char* def = keyDefs[key - PC98_FIRST_KEY];
    std::string s;
    for (int i = 0; i < KEY_DEF_SIZE && def[i]; i++) s += static_cast<char>(def[i]);
    return s;
}

bool isPc98Key(int key) { return key >= PC98_FIRST_KEY && key < PC98_FIRST_KEY + PC98_KEYS; }

void push(const std::string& bytes)
{
    for (unsigned char c : bytes) waiting.push_back(c);
}

// Type-ahead whose text the screen shows is typed now, in order: a later
// entry waits for the earlier ones.
void arrive()
{
    // The whole screen is searched, and a text may span rows by containing "\n". An empty text
    // matches at once.
    while (!ahead.empty() && headlessScreenUtf8().find(ahead.front().shown) != std::string::npos) {
        push(ahead.front().bytes);
        ahead.pop_front();
    }
}

int getKey()
{
    // Type-ahead goes before the script: a press is taken only when nothing waits after this.
    arrive();
    // Loops because a press may deliver nothing: a resize has no bytes, and a programmable key may
    // have an empty string.
    while (waiting.empty()) {
        if (!script.empty()) {
            Press p = script.front();
            script.pop_front();
            if (p.resizeRows) {
                conModelResize(p.resizeRows);
                if (conResizeHandler) conResizeHandler();
                // The repaint may have brought up a text that type-ahead waits for.
                arrive();
                continue;
            }
            push(p.pc98Key ? keyString(p.pc98Key) : p.bytes);
        } else {                         // the script is done; keys still to come never come
            // Thrown even if entries remain in ahead, since nothing would change the screen during
            // the wait.
            throw HeadlessScriptEnd{headlessScreenUtf8()};
        }
    }
    int c = waiting.front();
    waiting.pop_front();
    return c;
}

int keyReady()
{
    arrive();
    return waiting.empty() ? 0 : 1;
}

// Drops only what has already been typed; script and ahead stand for keys still to come.
void flushKeys() { waiting.clear(); }

void getKeyDef(int key, unsigned char def[6])
{
    char word[8];
    // The mask keeps the word to three characters. Keys outside the programmable range are logged
    // and counted too, and read as zeros.
    snprintf(word, sizeof word, "G%02X", key & 0xFF);
    keyDefLog += keyDefLog.empty() ? "" : " ";
    keyDefLog += word;
    keyDefCalls++;
    if (isPc98Key(key))
        memcpy(def, keyDefs[key - PC98_FIRST_KEY], KEY_DEF_SIZE);
    else
        memset(def, 0, KEY_DEF_SIZE);
}

void setKeyDef(int key, const unsigned char def[6])
{
    char word[8];
    snprintf(word, sizeof word, "S%02X", key & 0xFF);
    keyDefLog += keyDefLog.empty() ? "" : " ";
    keyDefLog += word;
    keyDefCalls++;
    // Presses already in the script deliver the new string, because getKey looks it up only when
    // the key is pressed.
    if (isPc98Key(key)) memcpy(keyDefs[key - PC98_FIRST_KEY], def, KEY_DEF_SIZE);
}

void nothing() {}
int noInput() { return -1; }
bool noEscape() { return false; }
// Throws instead of returning, so the run unwinds to the test, which gets the exit code.
[[noreturn]] void endRun(int code) { throw HeadlessExit{code}; }

std::string cellUtf8(const ConCell& c)
{
    // The left half already gave the whole character.
    if (c.kind == CELL_RIGHT) return "";
    std::string bytes(reinterpret_cast<const char*>(c.bytes), c.kind == CELL_LEFT ? 2 : 1);
    if (static_cast<unsigned char>(bytes[0]) < 0x80) return bytes;
    std::string utf8 = cp932ToUtf8(bytes);
    return utf8 == bytes ? std::string("?") : utf8;   // no Unicode form
}

bool validRow(int row) { return row >= 1 && row <= conModel.height; }

}  // namespace

const ConsoleBackend headlessBackend = {
    getKey, keyReady, flushKeys, nothing, nothing, getKeyDef, setKeyDef,
    nothing, nothing, nothing, nothing, noInput, nothing, noEscape, endRun, true,
};

void headlessStart(int rows, int mode)
{
    // A different console gets to shut down before it is replaced; a restart of this one only
    // resets its state.
    if (activeBackend != &headlessBackend) activeBackend->shutdown();
    activeBackend = &headlessBackend;
    conModelReset(rows, mode);
    waiting.clear();
    ahead.clear();
    script.clear();
    memcpy(keyDefs, defaultKeyDefs, sizeof keyDefs);
    keyDefCalls = 0;
    keyDefLog.clear();
}

// A key without a character (0 or 1, then a code) and a double-byte character
// are each one press: both bytes wait together.
void headlessKeys(const std::string& bytes)
{
    for (size_t i = 0; i < bytes.size(); i++) {
        unsigned char c = static_cast<unsigned char>(bytes[i]);
        size_t len = 1;
        // A 0, 1 or lead byte at the very end has no partner and becomes a press of one byte.
        if (i + 1 < bytes.size() &&
            (c <= 1 || (isLeadByte(c) && isTrailByte(static_cast<unsigned char>(bytes[i + 1])))))
            len = 2;
        script.push_back(Press{bytes.substr(i, len), 0});
        i += len - 1;
    }
}

// These bytes skip the script, so keyReady sees them at once and flushKeys discards them.
void headlessTypeAhead(const std::string& bytes) { push(bytes); }

void headlessTypeAheadOnceShown(const std::string& bytes, const std::string& shown)
{
    ahead.push_back(TypeAhead{bytes, shown});
}

void headlessPc98Key(int key)
{
    // Any other key number is ignored and adds no press.
    if (isPc98Key(key)) script.push_back(Press{"", key});
}

void headlessResize(int rows) { script.push_back(Press{"", 0, rows}); }

int headlessKeysLeft()
{
    // Counts bytes, not presses: a 0 and its code count 2, a programmable key the length of its
    // current string, and a resize nothing.
    size_t n = waiting.size();
    for (const TypeAhead& t : ahead) n += t.bytes.size();
    for (const Press& p : script) n += p.pc98Key ? keyString(p.pc98Key).size() : p.bytes.size();
    return static_cast<int>(n);
}

std::string headlessRow(int row)
{
    if (!validRow(row)) return "";
    std::string text;
    for (int x = 1; x <= conModel.width; x++) {
        const ConCell& c = conCell(x, row);
        if (c.kind == CELL_SINGLE) text += static_cast<char>(c.bytes[0]);
        // The left half supplies both bytes and the right half none, so a row with wide characters
        // still gives each one once.
        if (c.kind == CELL_LEFT) text.append(reinterpret_cast<const char*>(c.bytes), 2);
    }
    size_t end = text.find_last_not_of(' ');
    // A row of blanks only has no such position and becomes an empty string.
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string headlessRowUtf8(int row)
{
    if (!validRow(row)) return "";
    std::string text;
    for (int x = 1; x <= conModel.width; x++) text += cellUtf8(conCell(x, row));
    size_t end = text.find_last_not_of(' ');
    text.resize(end == std::string::npos ? 0 : end + 1);
    return text;
}

std::string headlessScreenUtf8()
{
    std::string screen;
    for (int row = 1; row <= conModel.height; row++) screen += headlessRowUtf8(row) + "\n";
    return screen;
}

int headlessAttr(int column, int row)
{
    // -1 marks a position off the screen.
    if (!validRow(row) || column < 1 || column > conModel.width) return -1;
    return conCell(column, row).attr;
}

int headlessCursorColumn() { return conModel.curX; }
int headlessCursorRow() { return conModel.curY; }
int headlessCursorShape() { return conModel.cursorShape; }
int headlessBellCount() { return conModel.bellCount; }

// Reads the table without logging or counting, so a test can look at a key without changing
// headlessKeyDefCalls.
void headlessPc98KeyDef(int key, unsigned char def[6])
{
    if (isPc98Key(key))
        memcpy(def, keyDefs[key - PC98_FIRST_KEY], KEY_DEF_SIZE);
    else
        memset(def, 0, KEY_DEF_SIZE);
}

int headlessKeyDefCalls() { return keyDefCalls; }
std::string headlessKeyDefLog() { return keyDefLog; }
