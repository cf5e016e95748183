// Turns the bytes a terminal sends into the program's keys: ASCII as itself,
// the editing and function keys as 0 and a scan code, other characters as their
// CP932 bytes. Pure: the caller reads the terminal and keeps the time.
#pragma once

#include <string>
#include <vector>

struct KeySequence {
    std::string bytes;   // what the terminal sends, starting with Esc
    int scan;            // the scan code delivered after 0
};

struct KeyDecoder {
    std::vector<KeySequence> sequences;
    std::string pending;             // bytes of an unfinished sequence or character
    // Converts one typed character of the host charset to CP932; false when it
    // has no CP932 form or is not complete yet.
    bool (*toCp932)(const std::string& text, std::string* out) = nullptr;
    bool utf8 = true;                // the host charset is UTF-8 (else multibyte, tried by length)
    bool dropping = false;           // the unfinished key is dropped when it is complete
};

// A decoder knowing the sequences of xterm, tmux/screen and the Linux console.
void keyDecoderInit(KeyDecoder* decoder, bool (*toCp932)(const std::string&, std::string*), bool utf8);
// Adds a sequence (from terminfo): known sequences win, nothing is added twice.
void keyDecoderAdd(KeyDecoder* decoder, const std::string& bytes, int scan);
// Feeds bytes read from the terminal; finished keys are appended to *keys.
void keyDecoderFeed(KeyDecoder* decoder, const std::string& bytes, std::string* keys);
// No byte came within the Esc timeout: a lone Esc is the Esc key, anything
// else unfinished is dropped.
void keyDecoderTimeout(KeyDecoder* decoder, std::string* keys);
// A flush of the keyboard discards the keys that began before it: the
// unfinished one, whose rest may come later, is dropped whole once complete,
// so its last bytes never arrive as keys of their own.
void keyDecoderDropPending(KeyDecoder* decoder);
inline bool keyDecoderWaiting(const KeyDecoder* decoder) { return !decoder->pending.empty(); }
