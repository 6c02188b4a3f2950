// The instruments as the file holds them: every pitched sample sounds its pitch on its reference note.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "content/music/instruments.h"
#include "content/music/module_format.h"
#include "content/music/notation.h"
#include "tests/music/module_file.h"

namespace {

// Magnitude of the Hann-windowed spectrum of x[begin, end) at `cycles_per_point` (frequency / rate).
double magnitude(const std::vector<double>& x, std::size_t begin, std::size_t end, double cycles_per_point)
{
    const double pi = 3.14159265358979323846;
    const double span = static_cast<double>(end - begin);
    double re = 0.0, im = 0.0;
    for (std::size_t n = begin; n < end; ++n) {
        const double t = static_cast<double>(n - begin);
        const double w = 0.5 - 0.5 * std::cos(2.0 * pi * t / span);
        re += w * x[n] * std::cos(2.0 * pi * cycles_per_point * t);
        im += w * x[n] * std::sin(2.0 * pi * cycles_per_point * t);
    }
    return std::sqrt(re * re + im * im);
}

// The offset in cents from `expected` (cycles per point) of the fundamental: the centre of the spectrum's
// energy within half a semitone of it. There a chord's root, a bell's carrier and the detuned voices of an
// ensemble stand alone, so this is the pitch a listener hears.
double measured_cents(const std::vector<double>& x, std::size_t begin, std::size_t end, double expected)
{
    double weighted = 0.0;
    double energy = 0.0;
    for (int cents = -50; cents <= 50; ++cents) {
        const double m = magnitude(x, begin, end, expected * std::pow(2.0, cents / 1200.0));
        weighted += m * m * cents;
        energy += m * m;
    }
    return energy > 0.0 ? weighted / energy : 1200.0;
}

TEST(Instruments, PitchedSamplesSoundTheirPitchOnTheirReferenceNote)
{
    const auto& file = built_module();
    ASSERT_EQ(file.size(), 731764u);
    std::size_t at = 1084 + 18 * 1024;
    for (const music::Instrument& instrument : music::instruments()) {
        const std::size_t length = static_cast<std::size_t>(instrument.length);
        std::vector<double> x(length);
        for (std::size_t i = 0; i < length; ++i) {
            x[i] = static_cast<std::int8_t>(file[at + i]);
        }
        at += length;
        if (instrument.pitch == 0.0) {
            continue;
        }
        const double rate =
            music::PERIOD_CLOCK_HZ / music::NotePeriods[static_cast<std::size_t>(instrument.reference_note)];
        const double expected = 440.0 * std::pow(2.0, (instrument.pitch - 69.0) / 12.0) / rate;
        // The steady part: the loop as it repeats (long enough to resolve a bass note), or the middle of a
        // one-shot sample once its attack has passed.
        double cents = 0.0;
        if (instrument.loop_length > 2) {
            const auto loop = x.begin() + instrument.loop_start;
            std::vector<double> repeated;
            while (repeated.size() < 32768) {
                repeated.insert(repeated.end(), loop, loop + instrument.loop_length);
            }
            cents = measured_cents(repeated, 0, repeated.size(), expected);
        } else {
            cents = measured_cents(x, length / 10, length / 2, expected);
        }
        EXPECT_LT(std::fabs(cents), 10.0) << instrument.name << " is " << cents << " cents off";
    }
}

TEST(Instruments, SlotsFollowTheTableAndFillTheSampleBytes)
{
    const auto& file = built_module();
    ASSERT_EQ(file.size(), 731764u);
    long total = 0;
    for (int slot = 0; slot < 31; ++slot) {
        const std::size_t at = 20 + 30 * static_cast<std::size_t>(slot);
        const long length = 2L * word_at(file, at + 22);
        total += length;
        if (slot < music::INSTRUMENT_COUNT) {
            const music::Instrument& instrument = music::instruments()[static_cast<std::size_t>(slot)];
            EXPECT_STREQ(reinterpret_cast<const char*>(&file[at]), instrument.name);
            EXPECT_EQ(length, instrument.length);
            EXPECT_EQ(file[at + 25], instrument.volume);
        } else {
            EXPECT_EQ(length, 0) << "slot " << slot + 1;
        }
    }
    EXPECT_EQ(total, 712248);
}

TEST(Instruments, CellsAskOnlyWhatTheirInstrumentGives)
{
    // Cells on channel 2 (row, sample, effect command and parameter); what the check says, "" for nothing.
    struct Case {
        const char* what;
        std::vector<std::array<int, 4>> cells;
        const char* refusal;
    };
    constexpr int STAB = 27;
    constexpr int ARP_PULSE = 24;
    constexpr int PAD = 15;
    const Case cases[] = {
        {"an arpeggio on the chord it strikes", {{0, STAB, 0, 0x37}}, "row 0, channel 2: an arpeggio over"},
        {"an arpeggio under a chord still sounding",
         {{0, STAB, 0xC, 0x20}, {3, 0, 0, 0x47}},
         "row 3, channel 2"},
        {"a pad's chord with the arpeggio's rest", {{0, PAD, 0, 0x00}, {1, 0, 0, 0x00}}, ""},
        {"the arpeggio pulse", {{0, ARP_PULSE, 0, 0x37}, {1, 0, 0, 0x37}}, ""},
        {"the chord replaced before the arpeggio", {{0, STAB, 0, 0}, {2, ARP_PULSE, 0, 0x37}}, ""},
        {"an empty slot",
         {{5, 28, 0, 0}},
         "row 5, channel 2: sample 28, but only 1 to 27 hold an instrument"},
    };
    for (const Case& c : cases) {
        music::Pattern pattern{};
        for (const auto& [row, sample, command, parameter] : c.cells) {
            music::Cell& cell = pattern[static_cast<std::size_t>(row * music::CHANNELS + 1)];
            cell = music::Cell{sample != 0 ? 12 : music::NO_NOTE, sample, command, parameter};
        }
        std::string refusal;
        try {
            music::check_instrument_cells(pattern, "pattern");
        } catch (const music::NotationError& error) {
            refusal = error.what();
        }
        if (*c.refusal == '\0') {
            EXPECT_EQ(refusal, "") << c.what;
        } else {
            EXPECT_NE(refusal.find(std::string("pattern: ") + c.refusal), std::string::npos)
                << c.what << ": " << refusal;
        }
    }
}

}  // namespace
