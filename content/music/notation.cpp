// Reads the order list and the pattern files of the song.
#include "content/music/notation.h"

#include <cctype>

namespace music {

namespace {

// Indexed by semitone above C. Naturals carry '-', so every note name is three characters with the
// octave digit last, and parse_note compares only the first two.
constexpr std::string_view NoteNames[12] = {"C-", "C#", "D-", "D#", "E-", "F-",
                                            "F#", "G-", "G#", "A-", "A#", "B-"};

// The text of one line without its comment and trailing blanks. A comment is a '#' at the start of the line
// or after a blank, so the '#' of a sharp note never starts one.
std::string_view strip_comment(std::string_view line)
{
    // Scans left to right and cuts at the first qualifying '#'. In "F#3 19 E93 # lead" the '#' of
    // F#3 follows 'F' and is kept, while the one after the blank cuts the line to "F#3 19 E93 ".
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '#' && (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t')) {
            line = line.substr(0, i);
            break;
        }
    }
    // The trailing blanks include the '\r' of CRLF line ends, so files saved either way parse
    // alike.
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
        line.remove_suffix(1);
    }
    return line;
}

std::string_view trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    return text;
}

// Every separator ends a part, empty ones included, and the loop runs to i == size to emit the
// last part. So "a||b" gives "a", "" and "b", and an empty text gives one empty part. A row with a
// trailing '|' therefore has six parts and is refused.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == separator) {
            parts.push_back(text.substr(begin, i - begin));
            begin = i + 1;
        }
    }
    return parts;
}

// Splits only on spaces. Tabs are trimmed from the ends of each word, but a tab between two fields
// leaves them as one word. Runs of spaces give empty parts, which are dropped.
std::vector<std::string_view> words(std::string_view text)
{
    std::vector<std::string_view> result;
    for (std::string_view part : split(text, ' ')) {
        part = trim(part);
        if (!part.empty()) {
            result.push_back(part);
        }
    }
    return result;
}

// A decimal number of at most 3 digits, or -1.
int parse_decimal(std::string_view text)
{
    // At most three digits keeps the value at 999 or below, so it cannot overflow. Signs are
    // refused, leading zeros are not ("007" is 7).
    if (text.empty() || text.size() > 3) {
        return -1;
    }
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Hands out the meaningful lines of one text and tags errors with the source name and line number.
// It keeps a reference to source, which must outlive it.
class LineReader {
public:
    LineReader(std::string_view text, const std::string& source) : text_(text), source_(source) {}

    // The next line that holds more than a comment, or false at the end.
    bool next(std::string_view& line)
    {
        while (offset_ < text_.size()) {
            std::size_t end = text_.find('\n', offset_);
            // The last line may lack a newline; offset_ then steps past the end and the loop
            // stops.
            if (end == std::string_view::npos) {
                end = text_.size();
            }
            line = strip_comment(text_.substr(offset_, end - offset_));
            offset_ = end + 1;
            // Counts every physical line, blank and comment lines included, so fail() cites the
            // line number as an editor shows it.
            ++number_;
            if (!trim(line).empty()) {
                return true;
            }
        }
        return false;
    }

    [[noreturn]] void fail(const std::string& what) const
    {
        throw NotationError(source_ + ":" + std::to_string(number_) + ": " + what);
    }

private:
    std::string_view text_;
    const std::string& source_;
    std::size_t offset_ = 0;
    int number_ = 0;
};

Cell parse_cell(std::string_view text, const LineReader& reader)
{
    const std::vector<std::string_view> fields = words(text);
    // A cell must be exactly three blank-separated words; "C-2 01" or a fourth word fails here.
    if (fields.size() != 3) {
        reader.fail("a cell is a note, a sample and an effect, as in \"C-2 01 A0F\", not \"" +
                    std::string(trim(text)) + "\"");
    }
    Cell cell;
    if (fields[0] != "---") {
        cell.note = parse_note(fields[0]);
        if (cell.note == NO_NOTE) {
            reader.fail("\"" + std::string(fields[0]) + "\" is not a note from C-1 to B-3");
        }
    }
    if (fields[1] != "..") {
        // The sample field must be exactly two digits in 01..31: "05" is 5, while "5", "005" and
        // "00" are refused.
        cell.sample = fields[1].size() == 2 ? parse_decimal(fields[1]) : -1;
        if (cell.sample < 1 || cell.sample > SAMPLE_SLOTS) {
            reader.fail("\"" + std::string(fields[1]) + "\" is not a sample number from 01 to 31");
        }
    }
    if (fields[2] != "...") {
        const std::string_view effect = fields[2];
        // A wrong length yields -1 digits, so the single check below covers both the length and
        // the characters.
        const int digits[3] = {
            effect.size() == 3 ? hex_digit(effect[0]) : -1,
            effect.size() == 3 ? hex_digit(effect[1]) : -1,
            effect.size() == 3 ? hex_digit(effect[2]) : -1,
        };
        if (digits[0] < 0 || digits[1] < 0 || digits[2] < 0) {
            reader.fail("\"" + std::string(effect) + "\" is not an effect of three hexadecimal digits");
        }
        // The first digit is the command and the other two the parameter: "E93" gives command 14
        // and parameter 0x93 = 147.
        cell.command = digits[0];
        cell.parameter = digits[1] * 16 + digits[2];
    }
    return cell;
}

}  // namespace

int parse_note(std::string_view name)
{
    // The octave digit must be 1..3, and the index is (octave − 1) × 12 + semitone: "F#2" is 12 +
    // 6 = 18 and "B-3" is 35. Lower-case names match nothing.
    if (name.size() != 3 || name[2] < '1' || name[2] > '3') {
        return NO_NOTE;
    }
    for (int semitone = 0; semitone < 12; ++semitone) {
        if (name.substr(0, 2) == NoteNames[semitone]) {
            return (name[2] - '1') * 12 + semitone;
        }
    }
    return NO_NOTE;
}

Pattern parse_pattern(std::string_view text, const std::string& source)
{
    Pattern pattern{};
    LineReader reader(text, source);
    std::string_view line;
    int row = 0;
    while (reader.next(line)) {
        // Checked before the line is parsed, so the error names the 65th row's own line.
        if (row == ROWS) {
            reader.fail("a pattern has 64 rows; this is a 65th");
        }
        const std::vector<std::string_view> parts = split(line, '|');
        if (parts.size() != CHANNELS + 1) {
            reader.fail("a row is its number and four cells separated by '|'");
        }
        const std::string_view number = trim(parts[0]);
        // Rows must be numbered in order with exactly two digits: the fifth row must read "04",
        // and "4" or a skipped number fails.
        if (number.size() != 2 || parse_decimal(number) != row) {
            reader.fail("expected row " + std::string(row < 10 ? "0" : "") + std::to_string(row) +
                        ", found \"" + std::string(number) + "\"");
        }
        for (int channel = 0; channel < CHANNELS; ++channel) {
            pattern[static_cast<std::size_t>(row * CHANNELS + channel)] =
                parse_cell(parts[static_cast<std::size_t>(channel + 1)], reader);
        }
        ++row;
    }
    if (row != ROWS) {
        throw NotationError(source + ": a pattern has 64 rows; this one ends after " + std::to_string(row));
    }
    return pattern;
}

OrderList parse_song(std::string_view text, const std::string& source)
{
    OrderList song;
    bool have_orders = false;
    bool have_restart = false;
    LineReader reader(text, source);
    std::string_view line;
    while (reader.next(line)) {
        const std::vector<std::string_view> fields = words(line);
        // Each keyword is accepted once: a second "orders" or "restart" line falls through to the
        // error below, as does any other first word. fields is never empty here, since next()
        // returns only lines with a non-blank character.
        if (fields[0] == "orders" && !have_orders) {
            for (std::size_t i = 1; i < fields.size(); ++i) {
                const int pattern = parse_decimal(fields[i]);
                if (pattern < 0 || pattern > 127) {
                    reader.fail("\"" + std::string(fields[i]) + "\" is not a pattern number from 0 to 127");
                }
                song.orders.push_back(pattern);
            }
            // Checked after all numbers are read, so an "orders" line with no numbers or with more
            // than 128 is refused.
            if (song.orders.empty() || song.orders.size() > ORDER_SLOTS) {
                reader.fail("the order list holds 1 to 128 pattern numbers");
            }
            have_orders = true;
        } else if (fields[0] == "restart" && !have_restart && fields.size() == 2) {
            // The restart line must have exactly one value, 0..126. It is not checked against the
            // length of the order list.
            song.restart = parse_decimal(fields[1]);
            if (song.restart < 0 || song.restart > 126) {
                reader.fail("the restart position is a number from 0 to 126");
            }
            have_restart = true;
        } else {
            reader.fail("expected one \"orders\" line and one \"restart\" line, found \"" +
                        std::string(line) + "\"");
        }
    }
    if (!have_orders || !have_restart) {
        throw NotationError(source + ": the song needs an \"orders\" line and a \"restart\" line");
    }
    return song;
}

}  // namespace music
