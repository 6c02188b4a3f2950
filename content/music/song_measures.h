// Reads a four-byte-tag tracker module's patterns row by row in the order they play and measures what a
// listener hears in them: how many notes the tunes use and over what range, how often the song shapes its
// notes with volume slides or cuts them off, how long its drum hits ring before the next hit on their channel
// silences them, how its lead and its bass move against the beat and from note to note, where two voices rub,
// and how much of one stretch of the song repeats another.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace music {

// A file that is not a module these measures can read; what() says why.
class ModuleFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a sample sounds when it plays a note: the MIDI pitch `offset` semitones above the note's index (0 =
// C-1), one tone for each of `chord`'s intervals above that. An unpitched sample (noises, drums) takes part
// in no harmony. Unless told, a note sounds as written, C-1 taken as C2.
struct SamplePitch {
    bool pitched = true;
    int offset = 36;
    std::vector<int> chord = {0};
};

// Which samples are drums, which is the lead and which play the bass. Left empty (or 0) they are guessed: a
// drum is a one-shot sample that the song plays on one or two notes only; the lead is, among the other
// samples playing three notes or more, the one with most notes of those pitched above the song's average
// note; the bass is, among those, the one whose notes lie lowest on average.
struct MeasureChoices {
    std::vector<int> drums;
    int lead = 0;
    std::vector<int> bass;
    // Indexed by sample (0 to 31); samples beyond it, or all when empty, sound their note index as written
    // and are pitched unless they are drums.
    std::vector<SamplePitch> pitches;
    double tick_rate = 41.0;  // ticks per second, as the module is played (the show's rate by default)
};

// How a line of notes moves: its notes in the order they are struck, a beat being 4 rows from the start of
// their pattern. A note sounds until its channel strikes the next, cuts it, sets it silent or fades it below
// AUDIBLE_VOLUME, or a one-shot sample runs out.
struct LineMeasures {
    int notes = 0;
    int on_beat = 0;            // struck on a beat
    int sixteenths = 0;         // struck on an odd row
    int syncopated = 0;         // struck off the beat and still sounding on the next beat
    int intervals = 0;          // between successive notes, repeated notes included
    int steps = 0;              // of them, 1 or 2 semitones up or down
    int thirds = 0;             // 3 or 4 semitones
    int moves = 0;              // intervals that change the note
    int turns = 0;              // moves in the other direction than the move before
    double contour_bits = 0.0;  // entropy of the successive intervals, signed, in bits
    double median_range = 0.0;  // semitones from lowest to highest note within 16 bars (256 rows), the median
                                // over the song's stretches of 16 bars that strike two notes or more

    double turns_per_move() const { return moves > 0 ? static_cast<double>(turns) / moves : 0.0; }
};

// Below this volume (of 64) a fading note no longer counts as sounding.
constexpr int AUDIBLE_VOLUME = 8;

// Two pitched voices on different channels that sound a rubbing interval together for more than a row (a
// sixteenth at four rows to the beat): a minor second or major seventh (and their octaves), or a tritone.
struct Clash {
    enum Kind { SEMITONE, MAJOR_SEVENTH, TRITONE };
    Kind kind = SEMITONE;
    int order = 0;
    int row = 0;   // the first row they rub on
    int rows = 0;  // how many rows running
    std::array<int, 2> channels{};
    std::array<int, 2> samples{};
    std::array<int, 2> pitches{};  // MIDI pitches, 60 = C4: the first pair of tones found rubbing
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
    std::vector<int> bass;           // the bass's samples; empty when none qualifies
    LineMeasures lead_line;
    LineMeasures bass_line;
    int pitched_notes = 0;              // notes struck by pitched samples, all channels
    int pitched_off_beat = 0;           // of them, struck off the beat
    std::array<int, 3> rubbing_rows{};  // rows on which a Clash::Kind sounds, for however short a time
    std::vector<Clash> clashes;         // in the order they start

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

// The name of a MIDI pitch, 60 = "C4", 61 = "C#4".
std::string pitch_name(int pitch);

// The name of a note index as the song writes it, 0 = "C-1"; negative or beyond B-3 in octaves 0 or 4 on.
std::array<char, 4> note_name(int note);

}  // namespace music
