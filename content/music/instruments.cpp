// The synthesis recipes of the song's instruments and their sample slots.
//
// Each recipe renders doubles at the rate at which its sample plays on its reference note (period clock /
// period), so that the module's notes play it in tune. Drums and cymbals are rendered for A-3 (27928 points
// per second, bright enough for hats); the tonal instruments for C-3 (16574 points per second). Looped
// instruments are sums of partials with a whole number of cycles in the loop (PeriodicSine), so the loop
// repeats exactly; anything that changes over time (an attack, a filter sweep) has settled by the loop start.
#include "content/music/instruments.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "content/music/notation.h"
#include "content/music/synth.h"

namespace music {

namespace {

// The bytes that the samples share, fixed by the file the show embeds.
constexpr int SAMPLE_BYTES_TOTAL = 712248;

// Seconds of one row at the show's tempo (speed 6, 1075 output samples per tick at 44100 Hz), for samples
// that must last a whole number of rows.
constexpr double ROW_SECONDS = 6.0 * 1075.0 / 44100.0;

// Adds to every point the harmonics h = 1, 2, ... of a tone with `cycles` cycles per loop (the sine's
// period), each with amplitude amp(h, its frequency in Hz, t in seconds), up to the last below `ceiling` Hz.
template <typename Amplitude>
void add_harmonics(std::vector<double>& out, const PeriodicSine& sine, double rate, std::int64_t cycles,
                   std::int64_t offset, double ceiling, Amplitude amp)
{
    const double fundamental = static_cast<double>(cycles) * rate / sine.period();
    for (int h = 1; fundamental * h < ceiling; ++h) {
        const std::int64_t step = cycles * h;
        const std::int64_t start = offset * h;
        for (std::size_t n = 0; n < out.size(); ++n) {
            const double a = amp(h, fundamental * h, static_cast<double>(n) / rate);
            if (a != 0.0) {
                out[n] += a * sine.at(step * static_cast<std::int64_t>(n) + start);
            }
        }
    }
}

// The partial amplitudes of a band-limited sawtooth softened by a low-pass at fc.
double saw_partial(int h, double hz, double fc)
{
    return rolloff(hz, fc, 2.0) / h;
}

// ---- percussion, rendered for A-3 ----

void render_kick(std::vector<double>& out, double rate, const Instrument&)
{
    Noise noise(0x1001);
    Svf click;
    click.tune(3000.0, 0.7, rate);
    double phase = 0.0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        const double hz = 46.0 + 120.0 * decay(t, 0.030) + 20.0 * decay(t, 0.12);
        const double body = std::sin(phase) * (t < 0.015 ? 1.0 : decay(t - 0.015, 0.18));
        phase += TWO_PI * hz / rate;
        click.process(noise.next());
        out[n] = std::tanh(1.6 * (body + 0.35 * click.high * decay(t, 0.003)));
    }
}

void render_snare(std::vector<double>& out, double rate, const Instrument&)
{
    Noise noise(0x2002);
    Svf hiss;
    hiss.tune(5200.0, 0.6, rate);
    double phase1 = 0.0;
    double phase2 = 0.0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        const double bend = 1.0 + 0.25 * decay(t, 0.012);
        const double tone = (0.65 * std::sin(phase1) + 0.35 * std::sin(phase2)) * decay(t, 0.045);
        phase1 += TWO_PI * 185.0 * bend / rate;
        phase2 += TWO_PI * 332.0 * bend / rate;
        hiss.process(noise.next());
        const double snares = (hiss.band + 0.6 * hiss.high) * decay(t, 0.10);
        out[n] = std::tanh(1.3 * (0.8 * tone + 0.9 * snares));
    }
}

void render_clap(std::vector<double>& out, double rate, const Instrument&)
{
    Noise noise(0x3003);
    Svf body;
    body.tune(1250.0, 1.8, rate);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        // Three quick claps of many hands, then the room.
        double envelope = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double at = 0.0095 * k;
            if (t >= at) {
                envelope = std::fmax(envelope, decay(t - at, 0.0045));
            }
        }
        if (t >= 0.019) {
            envelope = std::fmax(envelope, 0.8 * decay(t - 0.019, 0.085));
        }
        body.process(noise.next());
        out[n] = body.band * envelope * 2.5;
    }
}

// Six detuned square waves, the classic metallic source of hats and cymbals, at a given spread.
double metal(double t, double spread)
{
    static constexpr double Partials[6] = {205.3, 304.4, 369.6, 522.7, 540.0, 800.0};
    double sum = 0.0;
    for (double hz : Partials) {
        sum += std::sin(TWO_PI * hz * spread * t) >= 0.0 ? 1.0 : -1.0;
    }
    return sum / 6.0;
}

void render_hat(std::vector<double>& out, double rate, double tau, std::uint32_t seed)
{
    Noise noise(seed);
    Svf shape;
    shape.tune(9500.0, 1.2, rate);
    Svf air;
    air.tune(7000.0, 0.7, rate);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        shape.process(0.7 * metal(t, 1.55) + 0.5 * noise.next());
        air.process(shape.band);
        out[n] = air.high * (t < 0.002 ? t / 0.002 : decay(t - 0.002, tau));
    }
}

void render_closed_hat(std::vector<double>& out, double rate, const Instrument&)
{
    render_hat(out, rate, 0.022, 0x4004);
}
void render_open_hat(std::vector<double>& out, double rate, const Instrument&)
{
    render_hat(out, rate, 0.17, 0x5005);
}

void render_tom(std::vector<double>& out, double rate, const Instrument&)
{
    Noise noise(0x6006);
    Svf skin;
    skin.tune(900.0, 0.8, rate);
    double phase = 0.0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        const double hz = 150.0 * (1.0 + 0.55 * decay(t, 0.05));
        phase += TWO_PI * hz / rate;
        skin.process(noise.next());
        const double tone = (std::sin(phase) + 0.2 * std::sin(2.0 * phase + 0.5)) * decay(t, 0.20);
        out[n] = std::tanh(1.4 * (tone + 0.3 * skin.low * decay(t, 0.02)));
    }
}

// A wash of noise and metal: the crash, and backwards the reverse cymbal.
void render_cymbal_wash(std::vector<double>& out, double rate, double tau, std::uint32_t seed)
{
    Noise noise(seed);
    Svf tone;
    Svf air;
    air.tune(2800.0, 0.7, rate);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        // The crash darkens as it rings out.
        tone.tune(6000.0 + 7000.0 * decay(t, 0.35), 0.9, rate);
        tone.process(0.55 * noise.next() + 0.45 * metal(t, 2.3) * (0.4 + 0.6 * decay(t, 0.6)));
        air.process(tone.low);
        const double attack = t < 0.004 ? t / 0.004 : 1.0;
        out[n] = air.high * attack * (0.75 * decay(t, tau) + 0.25 * decay(t, 0.08));
    }
}

void render_crash(std::vector<double>& out, double rate, const Instrument&)
{
    render_cymbal_wash(out, rate, 0.85, 0x7007);
}

void render_ride(std::vector<double>& out, double rate, const Instrument&)
{
    // The bell of the ride: a few inharmonic partials over a quiet hiss.
    static constexpr double Partials[5][3] = {
        {1480.0, 0.9, 0.55}, {2310.0, 0.7, 0.40}, {3180.0, 0.55, 0.50},
        {4120.0, 0.4, 0.30}, {5650.0, 0.3, 0.22},
    };
    Noise noise(0x8008);
    Svf hiss;
    hiss.tune(8500.0, 0.8, rate);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        double ping = 0.0;
        for (const auto& p : Partials) {
            ping += p[1] * std::sin(TWO_PI * p[0] * t) * decay(t, p[2]);
        }
        hiss.process(noise.next() + 0.5 * metal(t, 3.1));
        const double attack = t < 0.002 ? t / 0.002 : 1.0;
        out[n] = attack * (0.35 * ping + 0.9 * hiss.band * (0.6 * decay(t, 0.7) + 0.4 * decay(t, 0.05)));
    }
}

void render_rimshot(std::vector<double>& out, double rate, const Instrument&)
{
    Noise noise(0x9009);
    Svf snap;
    snap.tune(2500.0, 1.5, rate);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        snap.process(noise.next());
        const double tone = 0.7 * std::sin(TWO_PI * 1720.0 * t) + 0.5 * std::sin(TWO_PI * 480.0 * t);
        out[n] = tone * decay(t, 0.010) + 0.8 * snap.band * decay(t, 0.006);
    }
}

void render_shaker(std::vector<double>& out, double rate, const Instrument&)
{
    Noise noise(0xA00A);
    Svf beads;
    beads.tune(7200.0, 1.4, rate);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        beads.process(noise.next());
        const double envelope = t < 0.018 ? rise(t, 0.018) : decay(t - 0.018, 0.035);
        out[n] = beads.band * envelope;
    }
}

void render_impact(std::vector<double>& out, double rate, const Instrument&)
{
    Noise noise(0xB00B);
    Svf wash;
    double phase = 0.0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        const double hz = 31.0 + 45.0 * decay(t, 0.25);
        phase += TWO_PI * hz / rate;
        const double boom = std::sin(phase) * decay(t, 0.75);
        wash.tune(400.0 + 7600.0 * decay(t, 0.35), 0.8, rate);
        wash.process(noise.next());
        out[n] = std::tanh(1.5 * (boom + 0.55 * wash.low * decay(t, 0.6)));
    }
}

void render_reverse_cymbal(std::vector<double>& out, double rate, const Instrument&)
{
    // A crash played backwards, swelling into the downbeat where the sample ends.
    std::vector<double> forward(out.size(), 0.0);
    render_cymbal_wash(forward, rate, 0.45, 0xC00C);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        out[out.size() - 1 - n] = forward[n] * (0.3 + 0.7 * decay(t, 0.25));
    }
}

// ---- tonal instruments, rendered for C-3 ----

void render_sub_bass(std::vector<double>& out, double rate, const Instrument& self)
{
    const PeriodicSine sine(self.loop_length);
    const std::int64_t cycles = loop_cycles(midi_hz(self.pitch), rate, self.loop_length);
    const double attack_end = self.loop_start / rate;
    add_harmonics(out, sine, rate, cycles, 0, 1200.0, [&](int h, double, double t) {
        static constexpr double Level[6] = {1.0, 0.32, 0.12, 0.05, 0.03, 0.02};
        // A short, brighter thump at the start that settles into the round tone before the loop.
        const double thump = h <= 6 ? 0.6 * fall_to_zero(t, 0.02, attack_end) / h : 0.0;
        const double level = h <= 6 ? Level[h - 1] : 0.0;
        return (level + thump) * (t < 0.004 ? t / 0.004 : 1.0);
    });
}

void render_saw_bass(std::vector<double>& out, double rate, const Instrument& self)
{
    const PeriodicSine sine(self.loop_length);
    const std::int64_t cycles = loop_cycles(midi_hz(self.pitch), rate, self.loop_length);
    const double attack_end = self.loop_start / rate;
    add_harmonics(out, sine, rate, cycles, 0, rate * 0.45, [&](int h, double hz, double t) {
        // A resonant filter that closes from bright to round over the attack.
        const double sweep = fall_to_zero(t, 0.09, attack_end);
        const double fc = 260.0 + 2400.0 * sweep;
        const double resonance =
            1.0 + (0.8 + 1.2 * sweep) * std::exp(-std::pow((hz - fc) / (0.25 * fc), 2.0));
        const double level = 0.75 + 0.25 * fall_to_zero(t, 0.2, attack_end);
        return saw_partial(h, hz, fc) * resonance * level * (t < 0.003 ? t / 0.003 : 1.0);
    });
}

// A chord of warm, slowly breathing detuned saws: `intervals` in semitones above the root.
void render_chord_pad(std::vector<double>& out, double rate, const Instrument& self, const double* intervals,
                      int count, std::uint32_t seed)
{
    const PeriodicSine sine(self.loop_length);
    Noise phases(seed);
    std::vector<double> voice(out.size());
    for (int i = 0; i < count; ++i) {
        const std::int64_t cycles = loop_cycles(midi_hz(self.pitch + intervals[i]), rate, self.loop_length);
        for (std::int64_t detune = -1; detune <= 1; ++detune) {
            std::fill(voice.begin(), voice.end(), 0.0);
            const std::int64_t offset =
                static_cast<std::int64_t>((phases.next() + 1.0) * 0.5 * self.loop_length);
            const std::int64_t sweep_offset =
                static_cast<std::int64_t>((phases.next() + 1.0) * 0.5 * self.loop_length);
            add_harmonics(
                voice, sine, rate, cycles + detune * 2, offset, 5000.0,
                [&](int h, double hz, double) { return saw_partial(h, hz, 1300.0) * (h == 1 ? 1.6 : 1.0); });
            // The brightness breathes once per loop: a periodic swell of the whole voice.
            for (std::size_t n = 0; n < out.size(); ++n) {
                const double swell = 0.8 + 0.2 * sine.at(static_cast<std::int64_t>(n) + sweep_offset);
                out[n] += voice[n] * swell / (1.0 + 0.15 * i);
            }
        }
    }
    const double attack_end = self.loop_start / rate;
    for (std::size_t n = 0; n < out.size(); ++n) {
        out[n] *= rise(static_cast<double>(n) / rate, attack_end);
    }
}

void render_minor_pad(std::vector<double>& out, double rate, const Instrument& self)
{
    render_chord_pad(out, rate, self, self.chord.data(), static_cast<int>(self.chord.size()), 0xD00D);
}

void render_major_pad(std::vector<double>& out, double rate, const Instrument& self)
{
    render_chord_pad(out, rate, self, self.chord.data(), static_cast<int>(self.chord.size()), 0xE00E);
}

void render_strings(std::vector<double>& out, double rate, const Instrument& self)
{
    const PeriodicSine sine(self.loop_length);
    const std::int64_t cycles = loop_cycles(midi_hz(self.pitch), rate, self.loop_length);
    Noise phases(0xF00F);
    for (std::int64_t detune = -2; detune <= 2; ++detune) {
        const std::int64_t offset = static_cast<std::int64_t>((phases.next() + 1.0) * 0.5 * self.loop_length);
        add_harmonics(out, sine, rate, cycles + detune, offset, 6500.0, [&](int h, double hz, double) {
            // The body of the instruments: a broad resonance around 1 kHz over the saw.
            const double body = 1.0 + 0.7 * std::exp(-std::pow((hz - 1000.0) / 600.0, 2.0));
            return saw_partial(h, hz, 2600.0) * body;
        });
    }
    const double attack_end = self.loop_start / rate;
    for (std::size_t n = 0; n < out.size(); ++n) {
        out[n] *= rise(static_cast<double>(n) / rate, attack_end);
    }
}

// A choir on one vowel: voices with their own slight vibrato, partials shaped by three formants.
void render_choir(std::vector<double>& out, double rate, const Instrument& self,
                  const double (&formants)[3][3], std::uint32_t seed)
{
    const int loop = self.loop_length;
    const std::int64_t cycles = loop_cycles(midi_hz(self.pitch), rate, loop);
    const double fundamental = static_cast<double>(cycles) * rate / loop;
    Noise phases(seed);
    for (int v = 0; v < 5; ++v) {
        const std::int64_t voice_cycles = cycles + (v - 2);
        // Vibrato near 5 Hz, a whole number of its cycles per loop, 0.3 % deep.
        const std::int64_t wobble = loop_cycles(4.6 + 0.25 * v, rate, loop);
        const double depth = 0.003 * fundamental / (static_cast<double>(wobble) * rate / loop);
        const double wobble_phase = TWO_PI * (phases.next() + 1.0) * 0.5;
        const double voice_phase = TWO_PI * (phases.next() + 1.0) * 0.5;
        for (int h = 1; fundamental * h < 5000.0; ++h) {
            const double hz = fundamental * h;
            double shape = 0.0;
            for (const auto& f : formants) {
                shape += f[1] / (1.0 + std::pow((hz - f[0]) / f[2], 2.0));
            }
            const double amplitude = shape / std::pow(h, 0.6);
            for (std::size_t n = 0; n < out.size(); ++n) {
                const std::int64_t point = static_cast<std::int64_t>(n);
                const double base = TWO_PI * static_cast<double>((voice_cycles * h * point) % loop) / loop;
                const double vib =
                    TWO_PI * static_cast<double>((wobble * point) % loop) / loop + wobble_phase;
                out[n] += amplitude * std::sin(base + h * (voice_phase + depth * std::sin(vib)));
            }
        }
    }
    const double attack_end = self.loop_start / rate;
    for (std::size_t n = 0; n < out.size(); ++n) {
        out[n] *= rise(static_cast<double>(n) / rate, attack_end);
    }
}

void render_choir_ah(std::vector<double>& out, double rate, const Instrument& self)
{
    static constexpr double Formants[3][3] = {
        {730.0, 1.0, 110.0}, {1150.0, 0.5, 120.0}, {2700.0, 0.25, 200.0}};
    render_choir(out, rate, self, Formants, 0x1111);
}

void render_choir_oo(std::vector<double>& out, double rate, const Instrument& self)
{
    static constexpr double Formants[3][3] = {
        {320.0, 1.0, 90.0}, {800.0, 0.35, 110.0}, {2400.0, 0.08, 200.0}};
    render_choir(out, rate, self, Formants, 0x2222);
}

void render_lead(std::vector<double>& out, double rate, const Instrument& self)
{
    const PeriodicSine sine(self.loop_length);
    const std::int64_t cycles = loop_cycles(midi_hz(self.pitch), rate, self.loop_length);
    const double attack_end = self.loop_start / rate;
    for (std::int64_t detune = -1; detune <= 1; detune += 2) {
        add_harmonics(out, sine, rate, cycles + detune * 2, detune > 0 ? 0 : self.loop_length / 3,
                      rate * 0.45, [&](int h, double hz, double t) {
                          // Half saw, half square, a touch brighter while the note speaks.
                          const double square = h % 2 == 1 ? 1.0 : 0.0;
                          const double fc = 2600.0 + 2500.0 * fall_to_zero(t, 0.02, attack_end);
                          return rolloff(hz, fc, 2.0) * (0.55 + 0.45 * square) / h;
                      });
    }
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        out[n] *= t < 0.006 ? t / 0.006 : 1.0;
    }
}

void render_pluck(std::vector<double>& out, double rate, const Instrument& self)
{
    const double hz = midi_hz(self.pitch);
    for (int h = 1; hz * h < rate * 0.45; ++h) {
        // Higher partials die first, as on a plucked string.
        const double tau = 0.55 / (1.0 + 0.5 * (h - 1));
        const double level = (h % 2 == 0 ? 0.6 : 1.0) / std::pow(h, 1.3);
        for (std::size_t n = 0; n < out.size(); ++n) {
            const double t = static_cast<double>(n) / rate;
            out[n] += level * std::sin(TWO_PI * hz * h * t) * decay(t, tau);
        }
    }
}

void render_bell(std::vector<double>& out, double rate, const Instrument& self)
{
    // Two-operator FM: a modulator at 3.5 times the pitch gives glassy, inharmonic overtones that fade.
    const double hz = midi_hz(self.pitch);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        const double index = 2.2 * decay(t, 0.35) + 0.3;
        const double modulator = std::sin(TWO_PI * 3.5 * hz * t);
        const double strike = t < 0.002 ? t / 0.002 : 1.0;
        out[n] = strike * (std::sin(TWO_PI * hz * t + index * modulator) * decay(t, 0.9) +
                           0.3 * std::sin(TWO_PI * 2.0 * hz * t) * decay(t, 0.4));
    }
}

void render_electric_piano(std::vector<double>& out, double rate, const Instrument& self)
{
    const double hz = midi_hz(self.pitch);
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        const double index = 2.4 * decay(t, 0.3) + 0.35;
        const double tine = 0.25 * std::sin(TWO_PI * 14.0 * hz * t) * decay(t, 0.015);
        const double body = std::sin(TWO_PI * hz * t + index * std::sin(TWO_PI * hz * t));
        const double strike = t < 0.003 ? t / 0.003 : 1.0;
        out[n] = strike * (body * (0.7 * decay(t, 0.9) + 0.3 * decay(t, 0.12)) + tine);
    }
}

void render_arp_pulse(std::vector<double>& out, double rate, const Instrument& self)
{
    const PeriodicSine sine(self.loop_length);
    const std::int64_t cycles = loop_cycles(midi_hz(self.pitch), rate, self.loop_length);
    add_harmonics(out, sine, rate, cycles, 0, rate * 0.45, [&](int h, double hz, double t) {
        // A pulse of 25 % duty: partial h has amplitude sin(pi h / 4) / h.
        const double pulse = std::sin(PI * h * 0.25) / h;
        return pulse * rolloff(hz, 4500.0, 2.0) * (t < 0.003 ? t / 0.003 : 1.0);
    });
}

void render_riser(std::vector<double>& out, double rate, const Instrument&)
{
    Noise noise(0x3333);
    Svf sweep;
    double phase = 0.0;
    const double length = static_cast<double>(out.size()) / rate;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        const double x = t / length;
        sweep.tune(250.0 * std::pow(32.0, x), 1.0 + 5.0 * x, rate);
        sweep.process(noise.next());
        const double hz = 110.0 * std::pow(8.0, x);
        phase += TWO_PI * hz / rate;
        const double tone = 0.25 * (std::sin(phase) + 0.5 * std::sin(2.0 * phase)) * x;
        const double tail = x > 0.995 ? (1.0 - x) / 0.005 : 1.0;
        out[n] = (sweep.band * (0.1 + 0.9 * std::pow(x, 1.5)) + tone) * tail;
    }
}

void render_down_sweep(std::vector<double>& out, double rate, const Instrument&)
{
    Noise noise(0x4444);
    Svf sweep;
    double phase = 0.0;
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        sweep.tune(150.0 + 7000.0 * decay(t, 0.4), 2.0, rate);
        sweep.process(noise.next());
        const double hz = 60.0 + 900.0 * decay(t, 0.3);
        phase += TWO_PI * hz / rate;
        out[n] = (0.7 * sweep.band + 0.4 * std::sin(phase)) * decay(t, 0.5) * (t < 0.01 ? t / 0.01 : 1.0);
    }
}

void render_stab(std::vector<double>& out, double rate, const Instrument& self)
{
    for (double interval : self.chord) {
        for (double detune : {-0.08, 0.08}) {
            const double hz = midi_hz(self.pitch + interval + detune);
            for (int h = 1; hz * h < rate * 0.45; ++h) {
                for (std::size_t n = 0; n < out.size(); ++n) {
                    const double t = static_cast<double>(n) / rate;
                    const double fc = 500.0 + 4000.0 * decay(t, 0.07);
                    out[n] += saw_partial(h, hz * h, fc) * std::sin(TWO_PI * hz * h * t);
                }
            }
        }
    }
    for (std::size_t n = 0; n < out.size(); ++n) {
        const double t = static_cast<double>(n) / rate;
        out[n] *= (t < 0.004 ? t / 0.004 : 1.0) * decay(t, 0.22);
    }
}

// ---- the table ----

constexpr double RATE_A3 = PERIOD_CLOCK_HZ / NotePeriods[NOTE_A3];
constexpr double RATE_C3 = PERIOD_CLOCK_HZ / NotePeriods[NOTE_C3];
constexpr int points(double seconds, double rate)
{
    return static_cast<int>(seconds * rate / 2.0) * 2;
}

constexpr int NO_LOOP = 2;
constexpr std::span<const double> ONE_TONE;
constexpr double MINOR_PAD[5] = {0.0, 7.0, 12.0, 15.0, 19.0};
constexpr double MAJOR_PAD[5] = {0.0, 7.0, 12.0, 16.0, 19.0};
constexpr double MINOR_SEVENTH[5] = {0.0, 3.0, 7.0, 10.0, 12.0};
constexpr double UNPITCHED = 0.0;
// The reverse cymbal lasts ten rows, so that it peaks on the downbeat it is played towards.
constexpr int REVERSE_CYMBAL_POINTS = points(10.0 * ROW_SECONDS, RATE_A3);
// The riser lasts half a pattern.
constexpr int RISER_POINTS = points(32.0 * ROW_SECONDS, RATE_C3);
// Loops of the bass hold 16 cycles of C2; the arpeggio's 64 cycles of C5: a whole number of cycles, in tune.
constexpr int BASS_LOOP = 4054;
constexpr int ARP_LOOP = 2028;

// Every instrument but the crash; the crash takes the bytes that remain, so the total is exact by
// construction. The volumes keep the mix of four voices inside 16 bits: the kick, the saw bass and the
// electric piano, which strike together on the beat, sit lower; the lead, the pads and the pluck, which carry
// the loudness between the beats, higher. The patterns lower single notes further where hits still meet. The
// whole set sits about 1 dB below where the song's body would reach full scale, so that the finale, which
// sets its own volumes, can play louder than the rest without clipping.
constexpr Instrument Table[INSTRUMENT_COUNT] = {
    {"kick drum", NOTE_A3, UNPITCHED, points(0.42, RATE_A3), 0, NO_LOOP, 39, ONE_TONE, render_kick},
    {"snare drum", NOTE_A3, UNPITCHED, points(0.40, RATE_A3), 0, NO_LOOP, 45, ONE_TONE, render_snare},
    {"hand clap", NOTE_A3, UNPITCHED, points(0.40, RATE_A3), 0, NO_LOOP, 37, ONE_TONE, render_clap},
    {"closed hi-hat", NOTE_A3, UNPITCHED, points(0.12, RATE_A3), 0, NO_LOOP, 27, ONE_TONE, render_closed_hat},
    {"open hi-hat", NOTE_A3, UNPITCHED, points(0.55, RATE_A3), 0, NO_LOOP, 25, ONE_TONE, render_open_hat},
    {"tom", NOTE_A3, UNPITCHED, points(0.55, RATE_A3), 0, NO_LOOP, 45, ONE_TONE, render_tom},
    {"crash cymbal", NOTE_A3, UNPITCHED, 0, 0, NO_LOOP, 30, ONE_TONE, render_crash},
    {"ride cymbal", NOTE_A3, UNPITCHED, points(1.8, RATE_A3), 0, NO_LOOP, 21, ONE_TONE, render_ride},
    {"rimshot", NOTE_A3, UNPITCHED, points(0.12, RATE_A3), 0, NO_LOOP, 30, ONE_TONE, render_rimshot},
    {"shaker", NOTE_A3, UNPITCHED, points(0.16, RATE_A3), 0, NO_LOOP, 20, ONE_TONE, render_shaker},
    {"impact boom", NOTE_A3, UNPITCHED, points(2.2, RATE_A3), 0, NO_LOOP, 50, ONE_TONE, render_impact},
    {"reverse cymbal", NOTE_A3, UNPITCHED, REVERSE_CYMBAL_POINTS, 0, NO_LOOP, 30, ONE_TONE,
     render_reverse_cymbal},
    {"sub bass", NOTE_C3, 36.0, 1200 + BASS_LOOP + 2, 1200, BASS_LOOP, 34, ONE_TONE, render_sub_bass},
    {"saw bass", NOTE_C3, 36.0, 6630 + BASS_LOOP + 2, 6630, BASS_LOOP, 30, ONE_TONE, render_saw_bass},
    {"pad minor chord", NOTE_C3, 60.0, 9944 + 26518 + 2, 9944, 26518, 30, MINOR_PAD, render_minor_pad},
    {"pad major chord", NOTE_C3, 60.0, 9944 + 26518 + 2, 9944, 26518, 30, MAJOR_PAD, render_major_pad},
    {"string ensemble", NOTE_C3, 60.0, 6630 + 19888 + 2, 6630, 19888, 27, ONE_TONE, render_strings},
    {"choir ah", NOTE_C3, 60.0, 8288 + 29834 + 2, 8288, 29834, 27, ONE_TONE, render_choir_ah},
    {"choir oo", NOTE_C3, 60.0, 8288 + 29834 + 2, 8288, 29834, 27, ONE_TONE, render_choir_oo},
    {"lead synth", NOTE_C3, 72.0, 830 + 8288 + 2, 830, 8288, 36, ONE_TONE, render_lead},
    {"pluck", NOTE_C3, 72.0, points(1.0, RATE_C3), 0, NO_LOOP, 36, ONE_TONE, render_pluck},
    {"glass bell", NOTE_C3, 72.0, points(2.6, RATE_C3), 0, NO_LOOP, 27, ONE_TONE, render_bell},
    {"electric piano", NOTE_C3, 60.0, points(1.8, RATE_C3), 0, NO_LOOP, 21, ONE_TONE, render_electric_piano},
    {"arp pulse", NOTE_C3, 72.0, 200 + ARP_LOOP + 2, 200, ARP_LOOP, 21, ONE_TONE, render_arp_pulse},
    {"noise riser", NOTE_C3, UNPITCHED, RISER_POINTS, 0, NO_LOOP, 39, ONE_TONE, render_riser},
    {"down sweep", NOTE_C3, UNPITCHED, points(1.6, RATE_C3), 0, NO_LOOP, 30, ONE_TONE, render_down_sweep},
    {"minor seventh stab", NOTE_C3, 60.0, points(0.8, RATE_C3), 0, NO_LOOP, 27, MINOR_SEVENTH, render_stab},
};
constexpr int CRASH = 6;

constexpr int bytes_of_all_but_crash()
{
    int sum = 0;
    for (int i = 0; i < INSTRUMENT_COUNT; ++i) {
        sum += i == CRASH ? 0 : Table[i].length;
    }
    return sum;
}
constexpr int CRASH_POINTS = SAMPLE_BYTES_TOTAL - bytes_of_all_but_crash();
static_assert(CRASH_POINTS % 2 == 0 && CRASH_POINTS > points(2.0, RATE_A3), "the crash needs room to ring");

constexpr std::array<Instrument, INSTRUMENT_COUNT> build_table()
{
    std::array<Instrument, INSTRUMENT_COUNT> table{};
    for (int i = 0; i < INSTRUMENT_COUNT; ++i) {
        table[static_cast<std::size_t>(i)] = Table[i];
    }
    table[CRASH].length = CRASH_POINTS;
    return table;
}
constexpr std::array<Instrument, INSTRUMENT_COUNT> Instruments = build_table();

constexpr bool layouts_valid()
{
    int sum = 0;
    for (const Instrument& in : Instruments) {
        const bool looped = in.loop_length > NO_LOOP;
        if (in.length % 2 != 0 || in.loop_start % 2 != 0 || in.loop_length % 2 != 0 || in.length > 131070 ||
            (looped && in.loop_start + in.loop_length + 2 != in.length)) {
            return false;
        }
        sum += in.length;
    }
    return sum == SAMPLE_BYTES_TOTAL;
}
static_assert(layouts_valid(), "even lengths and loops, two points after each loop, 712248 bytes in all");

}  // namespace

const std::array<Instrument, INSTRUMENT_COUNT>& instruments()
{
    return Instruments;
}

std::vector<std::int8_t> render_instrument(const Instrument& instrument)
{
    const double rate = PERIOD_CLOCK_HZ / NotePeriods[static_cast<std::size_t>(instrument.reference_note)];
    const std::size_t length = static_cast<std::size_t>(instrument.length);
    std::vector<double> wave(length, 0.0);
    instrument.render(wave, rate, instrument);

    const bool looped = instrument.loop_length > NO_LOOP;
    if (!looped) {
        // One-shots: block any DC with a gentle high-pass, and fade the last few milliseconds to silence.
        const double coefficient = std::exp(-TWO_PI * 12.0 / rate);
        double previous_in = 0.0;
        double previous_out = 0.0;
        for (double& x : wave) {
            const double y = x - previous_in + coefficient * previous_out;
            previous_in = x;
            previous_out = y;
            x = y;
        }
        const std::size_t fade = std::min<std::size_t>(length / 4, static_cast<std::size_t>(0.004 * rate));
        for (std::size_t i = 0; i < fade; ++i) {
            wave[length - 1 - i] *= static_cast<double>(i) / static_cast<double>(fade);
        }
    } else {
        // The loop must repeat exactly: the two points after it are the loop's first two.
        const std::size_t start = static_cast<std::size_t>(instrument.loop_start);
        const std::size_t end = start + static_cast<std::size_t>(instrument.loop_length);
        if (wave[start] != wave[end] || wave[start + 1] != wave[end + 1]) {
            throw std::logic_error(std::string(instrument.name) + ": the loop does not repeat seamlessly");
        }
    }

    double peak = 0.0;
    for (double x : wave) {
        peak = std::fmax(peak, std::fabs(x));
    }
    if (peak == 0.0) {
        throw std::logic_error(std::string(instrument.name) + ": the recipe renders silence");
    }
    // Rounded to the nearest step, the peak on +-127 so that the symmetric sound stays symmetric.
    std::vector<std::int8_t> data(length);
    const double scale = 127.0 / peak;
    for (std::size_t i = 0; i < length; ++i) {
        data[i] = static_cast<std::int8_t>(std::floor(wave[i] * scale + 0.5));
    }
    data[0] = 0;
    data[1] = 0;
    return data;
}

void check_instrument_cells(const Pattern& pattern, const std::string& source)
{
    for (int c = 0; c < CHANNELS; ++c) {
        int sample = 0;
        for (int row = 0; row < ROWS; ++row) {
            const Cell& cell = pattern[static_cast<std::size_t>(row * CHANNELS + c)];
            const std::string where =
                source + ": row " + std::to_string(row) + ", channel " + std::to_string(c + 1) + ": ";
            if (cell.sample > INSTRUMENT_COUNT) {
                throw NotationError(where + "sample " + std::to_string(cell.sample) + ", but only 1 to " +
                                    std::to_string(INSTRUMENT_COUNT) + " hold an instrument");
            }
            sample = cell.sample != 0 ? cell.sample : sample;
            const bool arpeggio = cell.command == 0 && cell.parameter != 0;
            if (arpeggio && sample != 0 &&
                !instruments()[static_cast<std::size_t>(sample - 1)].chord.empty()) {
                throw NotationError(where + "an arpeggio over the " +
                                    instruments()[static_cast<std::size_t>(sample - 1)].name +
                                    ", which sounds a chord of its own");
            }
        }
    }
}

std::array<SampleSlot, SAMPLE_SLOTS> render_sample_slots()
{
    std::array<SampleSlot, SAMPLE_SLOTS> slots{};
    for (int i = 0; i < INSTRUMENT_COUNT; ++i) {
        const Instrument& instrument = Instruments[static_cast<std::size_t>(i)];
        SampleSlot& slot = slots[static_cast<std::size_t>(i)];
        slot.name = instrument.name;
        slot.data = render_instrument(instrument);
        slot.volume = instrument.volume;
        slot.loop_start = static_cast<std::uint32_t>(instrument.loop_start);
        slot.loop_length = static_cast<std::uint32_t>(instrument.loop_length);
    }
    return slots;
}

}  // namespace music
