// The headless console: the same cell model as the terminal, with scripted keys,
// read by tests.
#pragma once

#include <string>

struct HeadlessExit {            // thrown by dosExit while the headless console is in use
    int code;
};
struct HeadlessScriptEnd {       // thrown when the program waits for a key the script lacks
    std::string screen;          // the screen at that moment, as UTF-8 text
};

// Selects the headless console: 80 columns, `rows` rows, the given mode number
// (3 IBM, 0x50.. PC-98), attribute 7, empty key script, PC-98 key strings set
// to their defaults.
void headlessStart(int rows = 25, int mode = 3);

// Keys typed when the program next waits for one (conGetKey with nothing waiting).
void headlessKeys(const std::string& bytes);
// Keys already waiting.
void headlessTypeAhead(const std::string& bytes);
// Keys typed once the screen shows `shown` (UTF-8, anywhere on it): the first
// dosKeyReady call or key wait that finds it there sees them. Until then a
// wait reads the script; with the script at its end the keys never come. Such
// keys are typed in the order given.
void headlessTypeAheadOnceShown(const std::string& bytes, const std::string& shown);
// A press of PC-98 programmable key `key` (0x15..0x1C) when the program next
// waits: it delivers the key's current string.
void headlessPc98Key(int key);
// The screen takes `rows` rows while the program waits for the next key of
// the script (as a terminal made lower or higher).
void headlessResize(int rows);
int headlessKeysLeft();          // scripted keys not yet read

// The screen. Rows and columns count from 1.
std::string headlessRow(int row);           // CP932 bytes, trailing blanks removed
std::string headlessRowUtf8(int row);       // the same as UTF-8
std::string headlessScreenUtf8();           // every row, each ending with "\n"
int headlessAttr(int column, int row);      // attribute of a cell
int headlessCursorColumn();                 // screen coordinates
int headlessCursorRow();
int headlessCursorShape();
int headlessBellCount();
void headlessPc98KeyDef(int key, unsigned char def[6]);   // the current string of a key
int headlessKeyDefCalls();                  // pc98GetKeyDef and pc98SetKeyDef calls so far
std::string headlessKeyDefLog();            // "G15 S15 ..." one word per call
