#include "platform/console/keys.h"

#include "core/utf8.h"
#include "platform/platform.h"

namespace {

enum { MAX_SEQUENCE = 32 };

// xterm (normal and application cursor keys), tmux/screen, rxvt and the Linux console.
const KeySequence knownSequences[] = {
    {"\x1b[A", SCAN_UP},      {"\x1bOA", SCAN_UP},       {"\x1b[B", SCAN_DOWN},      {"\x1bOB", SCAN_DOWN},
    {"\x1b[C", SCAN_RIGHT},   {"\x1bOC", SCAN_RIGHT},    {"\x1b[D", SCAN_LEFT},      {"\x1bOD", SCAN_LEFT},
    {"\x1b[H", SCAN_HOME},    {"\x1bOH", SCAN_HOME},     {"\x1b[1~", SCAN_HOME},     {"\x1b[7~", SCAN_HOME},
    {"\x1b[F", SCAN_END},     {"\x1bOF", SCAN_END},      {"\x1b[4~", SCAN_END},      {"\x1b[8~", SCAN_END},
    {"\x1b[2~", SCAN_INSERT}, {"\x1b[3~", SCAN_DELETE},  {"\x1b[5~", SCAN_PAGE_UP},  {"\x1b[6~", SCAN_PAGE_DOWN},
    {"\x1bOP", SCAN_F1},      {"\x1b[11~", SCAN_F1},     {"\x1b[[A", SCAN_F1},
    {"\x1bOQ", SCAN_F2},      {"\x1b[12~", SCAN_F2},     {"\x1b[[B", SCAN_F2},
    {"\x1bOR", SCAN_F3},      {"\x1b[13~", SCAN_F3},     {"\x1b[[C", SCAN_F3},
    {"\x1bOS", SCAN_F4},      {"\x1b[14~", SCAN_F4},     {"\x1b[[D", SCAN_F4},
    {"\x1b[15~", SCAN_F5},    {"\x1b[[E", SCAN_F5},      {"\x1b[17~", SCAN_F6},      {"\x1b[18~", SCAN_F7},
    {"\x1b[19~", SCAN_F8},    {"\x1b[20~", SCAN_F9},     {"\x1b[21~", SCAN_F10},
};

const KeySequence* find(const KeyDecoder* d, const std::string& bytes)
{
    for (const KeySequence& s : d->sequences)
        if (s.bytes == bytes) return &s;
    return nullptr;
}

// A key with Shift, Alt or Ctrl (CSI 1;5A, CSI 5;2~) counts as the key itself.
const KeySequence* findUnmodified(const KeyDecoder* d, const std::string& seq)
{
    if (seq.size() < 4 || seq[1] != '[') return nullptr;
    size_t semi = seq.find(';');
    if (semi == std::string::npos) return nullptr;
    std::string first = seq.substr(2, semi - 2);
    char final = seq.back();
    if (first == "1" && final != '~') {
        if (const KeySequence* s = find(d, std::string("\x1b[") + final)) return s;
        return find(d, std::string("\x1bO") + final);
    }
    return find(d, "\x1b[" + first + final);
}

void emitSequence(KeyDecoder* d, std::string* keys)
{
    const KeySequence* s = find(d, d->pending);
    if (!s) s = findUnmodified(d, d->pending);
    if (s) {
        keys->push_back('\0');
        keys->push_back(static_cast<char>(s->scan));
    }
    d->pending.clear();   // an unknown sequence is dropped whole
}

enum Shape { WAIT, DONE, BROKEN };

// Whether `p` (starting with Esc) is a whole sequence yet. BROKEN: its last
// byte cannot belong to it.
Shape escapeShape(const std::string& p)
{
    size_t n = p.size();
    if (n == 1) return WAIT;
    unsigned char c1 = static_cast<unsigned char>(p[1]);
    unsigned char last = static_cast<unsigned char>(p.back());
    if (c1 == '[') {
        if (n == 2) return WAIT;
        if (p[2] == '[') {   // the Linux console's F1-F5
            if (n == 3) return WAIT;
            return last >= 0x20 && last < 0x7F ? DONE : BROKEN;
        }
        if (last >= 0x40 && last <= 0x7E) return DONE;
        if (last >= 0x20 && last <= 0x3F) return n >= MAX_SEQUENCE ? BROKEN : WAIT;
        return BROKEN;
    }
    if (c1 == 'O') {
        if (n == 2) return WAIT;
        return last >= 0x20 && last < 0x7F ? DONE : BROKEN;
    }
    return DONE;   // Esc and one byte (Alt and a key)
}

void emitCharacter(KeyDecoder* d, std::string* keys)
{
    std::string cp932;
    if (d->toCp932 && d->toCp932(d->pending, &cp932)) *keys += cp932;   // else: no CP932 form
    d->pending.clear();
}

void emitAscii(unsigned char c, std::string* keys)
{
    if (c == 127) c = 8;
    if (c == 0 || c == 1) return;   // would read as the prefix of a two-byte key
    keys->push_back(static_cast<char>(c));
}

void feedByte(KeyDecoder* d, unsigned char c, std::string* keys)
{
    std::string& p = d->pending;
    if (p.empty()) {
        if (c == 0x1b) {
            p.push_back(static_cast<char>(c));
        } else if (c < 0x80) {
            emitAscii(c, keys);
        } else if (d->utf8) {
            if (utf8LeadLength(c)) p.push_back(static_cast<char>(c));   // else a stray byte: dropped
        } else {
            p.push_back(static_cast<char>(c));
            std::string cp932;
            if (d->toCp932 && d->toCp932(p, &cp932)) emitCharacter(d, keys);
        }
        return;
    }
    if (p[0] == 0x1b) {
        if (p.size() == 1 && c == 0x1b) {   // Esc, Esc: the first one stood alone
            keys->push_back(27);
            return;
        }
        if (p.size() == 1 && c >= 0x80) {   // Esc, then a character: the character alone
            p.clear();
            feedByte(d, c, keys);
            return;
        }
        p.push_back(static_cast<char>(c));
        Shape shape = escapeShape(p);
        if (shape == DONE) emitSequence(d, keys);
        if (shape == BROKEN) {
            p.clear();
            if (c < 0x20 || c >= 0x7F) feedByte(d, c, keys);   // a key of its own
        }
        return;
    }
    if (d->utf8) {
        unsigned char lead = static_cast<unsigned char>(p[0]);
        if (!utf8Continues(lead, p.size(), c)) {   // a character cut short or ill-formed: dropped
            p.clear();
            feedByte(d, c, keys);
            return;
        }
        p.push_back(static_cast<char>(c));
        if (p.size() == utf8LeadLength(lead)) emitCharacter(d, keys);
        return;
    }
    p.push_back(static_cast<char>(c));
    std::string cp932;
    if (d->toCp932 && d->toCp932(p, &cp932))
        emitCharacter(d, keys);
    else if (p.size() >= 4)
        p.clear();
}

}  // namespace

void keyDecoderInit(KeyDecoder* decoder, bool (*toCp932)(const std::string&, std::string*), bool utf8)
{
    decoder->sequences.assign(std::begin(knownSequences), std::end(knownSequences));
    decoder->pending.clear();
    decoder->dropping = false;
    decoder->toCp932 = toCp932;
    decoder->utf8 = utf8;
}

void keyDecoderAdd(KeyDecoder* decoder, const std::string& bytes, int scan)
{
    if (bytes.size() < 2 || bytes[0] != 0x1b || find(decoder, bytes)) return;
    decoder->sequences.push_back(KeySequence{bytes, scan});
}

void keyDecoderFeed(KeyDecoder* decoder, const std::string& bytes, std::string* keys)
{
    for (unsigned char c : bytes) {
        if (!decoder->dropping) {
            feedByte(decoder, c, keys);
            continue;
        }
        // The unfinished key ends when a key comes out or its bytes stop growing
        // (given up, or a new key begun); what came out of it is dropped.
        std::string grown = decoder->pending + static_cast<char>(c);
        std::string dropped;
        feedByte(decoder, c, &dropped);
        if (!dropped.empty() || decoder->pending != grown) decoder->dropping = false;
    }
}

void keyDecoderTimeout(KeyDecoder* decoder, std::string* keys)
{
    if (decoder->pending == "\x1b" && !decoder->dropping) keys->push_back(27);
    decoder->pending.clear();
    decoder->dropping = false;
}

void keyDecoderDropPending(KeyDecoder* decoder) { decoder->dropping = !decoder->pending.empty(); }
