// Reads a four-byte-tag tracker module's patterns row by row in the order they play and measures what a
// listener hears in them: how many notes the tunes use and over what range, how often the song shapes its
// notes with volume slides or cuts them off, how long its drum hits ring before the next hit on their channel
// silences them, and how much of one stretch of the song repeats another.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

namespace music {

// A file that is not a module these measures can read; what() says why.
class ModuleFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Which samples are drums and which is the lead. Left empty (or 0) they are guessed: a drum is a one-shot
// sample that the song plays on one or two notes only; the lead is, among the other samples playing three
// notes or more, the one with most notes of those pitched above the song's average note.
struct MeasureChoices {
    std::vector<int> drums;
    int lead = 0;
    double tick_rate = 41.0;  // ticks per second, as the module is played (the show's rate by default)
};

// How the hits of one drum sample ring.
struct DrumRing {
    int sample = 0;
    int hits = 0;
    int ringing = 0;  // hits that sound for at least half the sample's length before they are silenced
};

struct SongMeasures {
    int channels = 0;
    int rows = 0;  // rows played once through the order list
    std::vector<int> drums;
    int lead = 0;            // 0 when no sample qualifies
    int distinct_notes = 0;  // of the samples that are not drums, note names (C-1 ...) as written
    std::array<bool, 12> pitch_classes_used{};  // C, C#, ... B
    int pitch_classes = 0;
    int lead_range = 0;    // semitones from the lead's lowest note to its highest
    int widest_range = 0;  // the same for the sample with the widest range
    int widest_sample = 0;
    int slide_rows = 0;  // rows with a volume slide on any channel: Axy, 5xy, 6xy, EAx, EBx (x, y not both 0)
    int cut_rows = 0;    // rows with a note cut on any channel: ECx, x above 0
    std::vector<DrumRing> drum_rings;  // one per drum sample that is played
    int drum_hits = 0;
    int drum_hits_ringing = 0;
    std::vector<int> drum_channels;  // channels that play a drum hit at least once

    double slide_share() const { return rows > 0 ? static_cast<double>(slide_rows) / rows : 0.0; }
    double cut_share() const { return rows > 0 ? static_cast<double>(cut_rows) / rows : 0.0; }
    double ringing_share() const
    {
        return drum_hits > 0 ? static_cast<double>(drum_hits_ringing) / drum_hits : 0.0;
    }
};

// Measures the module in the bytes given. Rows play in order-list order; a pattern break or a position jump
// ends its pattern after its row (the break's row is where the next order starts), and pattern loops play
// once. Speed comes from Fxx below 32 (6 at start) and EEx stretches a row. Throws ModuleFormatError. Any
// thread.
SongMeasures measure_song(std::span<const std::uint8_t> module, const MeasureChoices& choices);

// How many of the note cells of the orders `later` equal the cell at the same row and channel of the orders
// `earlier` (the same note and sample), order for order (later[i] against earlier[i]).
struct SectionLikeness {
    int note_cells = 0;
    int equal_cells = 0;
    double share() const { return note_cells > 0 ? static_cast<double>(equal_cells) / note_cells : 0.0; }
};
SectionLikeness compare_orders(std::span<const std::uint8_t> module, std::span<const int> later,
                               std::span<const int> earlier);

// The name of a note index as the song writes it, 0 = "C-1"; negative or beyond B-3 in octaves 0 or 4 on.
std::array<char, 4> note_name(int note);

}  // namespace music
