/*
 * Splits captured terminal output into control sequences and text, so that tests can check either
 * without the other. One parser recognises a sequence at a given position; the listing keeps
 * whatever it accepts, while the filter also asks whether the renderer sends that form, and copies
 * everything else unchanged.
 */
#include "terminal_output.h"

namespace {

bool allOf(const std::string& text, const char* allowed)
{
    return text.find_first_not_of(allowed) == std::string::npos;
}

bool isDigits(const std::string& text) { return !text.empty() && allOf(text, "0123456789"); }

// "ESC [" at `at`: its parameter and intermediate bytes, then a final byte.
bool parseAt(const std::string& out, size_t at, ControlSequence* seq)
{
    if (out.compare(at, 2, "\x1b[") != 0) return false;
    size_t i = at + 2;
    while (i < out.size() && static_cast<unsigned char>(out[i]) >= 0x20 &&
           static_cast<unsigned char>(out[i]) <= 0x3F)
        ++i;
    // A sequence cut off by the end of the output, or broken by a byte outside 0x40 to 0x7E, is
    // not reported at all.
    if (i >= out.size() || static_cast<unsigned char>(out[i]) < 0x40 ||
        static_cast<unsigned char>(out[i]) > 0x7E)
        return false;
    seq->at = at;
    seq->length = i + 1 - at;
    seq->params = out.substr(at + 2, i - at - 2);
    seq->final = out[i];
    return true;
}

bool isRendererOwn(const ControlSequence& s)
{
    const std::string& p = s.params;
    switch (s.final) {
    // Both numbers are required, so a bare home, "ESC [H", stays in the text.
    case 'H': {
        size_t semi = p.find(';');
        return semi != std::string::npos && isDigits(p.substr(0, semi)) && isDigits(p.substr(semi + 1));
    }
    // Empty parameters pass too, so "ESC [m" is removed.
    case 'm': return allOf(p, "0123456789;");
    case 'h':
    case 'l': return p == "?25";
    case 'q': return p.size() == 2 && p[0] >= '0' && p[0] <= '9' && p[1] == ' ';
    default: return false;
    }
}

}  // namespace

std::vector<ControlSequence> controlSequences(const std::string& out)
{
    std::vector<ControlSequence> found;
    for (size_t at = out.find('\x1b'); at != std::string::npos; at = out.find('\x1b', at + 1)) {
        ControlSequence seq;
        if (parseAt(out, at, &seq)) found.push_back(seq);
    }
    return found;
}

std::string withoutRendererSequences(const std::string& out)
{
    std::string text;
    size_t at = 0;
    while (at < out.size()) {
        ControlSequence seq;
        if (out[at] == '\x1b' && parseAt(out, at, &seq) && isRendererOwn(seq)) {
            at += seq.length;
            continue;
        }
        // An ESC that starts no removable sequence is copied as one byte, and the scan goes on
        // right behind it.
        text += out[at++];
    }
    return text;
}
