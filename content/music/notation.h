// Reads the song as it is written: the order list and one pattern per file in tracker notation.
//
// A pattern file holds 64 row lines, numbered 00 to 63 in order, each with four cells separated by '|':
//     17 | A-3 01 ... | D-2 12 000 | --- .. C20 | F#3 19 E93
// A cell is a note (C-1 to B-3, '#' for sharps, "---" for none), a sample number in decimal ("..": none) and
// an effect in hexadecimal, command and parameter ("...": none). '#' followed by a space or at the end of a
// line starts a comment; blank lines are skipped.
//
// The song file names the played order list and the restart position:
//     orders 12 13 6 7
//     restart 0
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "content/music/module_format.h"

namespace music {

// A mistake in the written song; what() reads "source:line: what is wrong".
class NotationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct OrderList {
    std::vector<int> orders;
    int restart = 0;
};

// Parses one pattern file; source names it in error messages. Throws NotationError. Any thread.
Pattern parse_pattern(std::string_view text, const std::string& source);

// Parses the song file. Throws NotationError. Any thread.
OrderList parse_song(std::string_view text, const std::string& source);

// The note index 0..35 of a note name such as "C-1", "F#2" or "B-3", or NO_NOTE for anything else.
int parse_note(std::string_view name);

}  // namespace music
