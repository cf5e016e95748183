// Reading what the renderer sent to a terminal: its control sequences
// ("ESC [" parameters, final byte) and the text between them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct ControlSequence {
    size_t at = 0;          // where its ESC stands
    size_t length = 0;
    std::string params;     // the bytes between "ESC [" and the final byte
    char final = 0;
};

// Every "ESC [" sequence in `out`, in order.
std::vector<ControlSequence> controlSequences(const std::string& out);

// `out` without the renderer's own sequences: cursor position (ROW;COLUMNH),
// colours (...m), cursor visibility (?25h, ?25l) and shape (N q). Anything
// else, an ESC of the text included, stays.
std::string withoutRendererSequences(const std::string& out);
