// The song's 27 instruments: a synthesis recipe for each, rendered into 8-bit sample slots at build time.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "content/music/module_format.h"

namespace music {

// What one recipe renders and how it goes into its slot. The sample plays as rendered on reference_note
// (a module note index, 0 = C-1), where it sounds the MIDI pitch `pitch` (60 = C4; 0 for drums and noises);
// lengths and loop points are in sample points (bytes) and even; loop_length 2 means the sample plays once.
struct Instrument {
    const char* name;
    int reference_note;
    double pitch;
    int length;
    int loop_start;
    int loop_length;
    int volume;
    // The tones of a sample that sounds a chord, in semitones above `pitch`; empty for a single tone. A chord
    // takes no arpeggio (0xy): its own tones would cycle into other chords.
    std::span<const double> chord;
    // Fills out (length points, all 0 on entry) with the sound at rate points per second.
    void (*render)(std::vector<double>& out, double rate, const Instrument& self);
};

constexpr int INSTRUMENT_COUNT = 27;

// The instruments in slot order: instruments()[i] fills sample slot i + 1. Any thread.
const std::array<Instrument, INSTRUMENT_COUNT>& instruments();

// Renders one instrument into signed 8-bit data: DC-free, peak-normalised, its first two points 0 (a voice
// that stops rests on its first point), and for a looped sample two points past the loop that repeat the
// loop's first two, so that the loop is seamless whether a player wraps before or after the loop's end point.
// Throws std::logic_error when a recipe renders silence or a loop that does not repeat exactly. Any thread.
std::vector<std::int8_t> render_instrument(const Instrument& instrument);

// Checks that every cell of a written pattern asks of its instrument only what the instrument can give: its
// sample names a slot that holds an instrument, and no arpeggio plays over a chord, on the row that strikes
// the chord or on the rows after it on the same channel. A pattern starts with no sample on any channel.
// Throws NotationError ("source: row R, channel C: what is wrong"). Any thread.
void check_instrument_cells(const Pattern& pattern, const std::string& source);

// All 31 slots: the instruments, then empty slots. Any thread.
std::array<SampleSlot, SAMPLE_SLOTS> render_sample_slots();

}  // namespace music
