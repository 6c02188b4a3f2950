// Building blocks of the instrument recipes: pitches and rates, noise, filters, envelopes and periodic
// partials. Everything is plain double arithmetic without any state shared between recipes, so a recipe gives
// the same samples on every run.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "content/music/module_format.h"

namespace music {

constexpr double PI = 3.14159265358979323846;
constexpr double TWO_PI = 2.0 * PI;

// Note indexes of the module notes (C-1 = 0 .. B-3 = 35) that the recipes are tuned to.
constexpr int NOTE_C3 = 24;
constexpr int NOTE_A3 = 33;

// Sample points per second at which a sample plays on the given module note (period clock / period).
inline double note_rate(int note)
{
    return PERIOD_CLOCK_HZ / NotePeriods[static_cast<std::size_t>(note)];
}

// Frequency in Hz of a MIDI note number (69 = A4 = 440 Hz, equal temperament).
inline double midi_hz(double midi)
{
    return 440.0 * std::pow(2.0, (midi - 69.0) / 12.0);
}

// White noise in [-1, 1) from a 32-bit xorshift generator with its own seed.
class Noise {
public:
    explicit Noise(std::uint32_t seed) : state_(seed != 0 ? seed : 0x9E3779B9u) {}
    double next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

// A state-variable filter (trapezoidal integration): one input, low-pass, band-pass and high-pass outputs.
// Cutoff in Hz; resonance as a Q factor (0.707 is flat).
class Svf {
public:
    void tune(double cutoff_hz, double q, double rate)
    {
        const double limited = std::fmin(cutoff_hz, rate * 0.45);
        g_ = std::tan(PI * limited / rate);
        k_ = 1.0 / q;
        a1_ = 1.0 / (1.0 + g_ * (g_ + k_));
    }
    void process(double x)
    {
        const double v3 = x - ic2_;
        const double v1 = a1_ * ic1_ + g_ * a1_ * v3;
        const double v2 = ic2_ + g_ * v1;
        ic1_ = 2.0 * v1 - ic1_;
        ic2_ = 2.0 * v2 - ic2_;
        low = v2;
        band = v1;
        high = x - k_ * v1 - v2;
    }
    double low = 0.0;
    double band = 0.0;
    double high = 0.0;

private:
    double g_ = 0.0;
    double k_ = 1.0;
    double a1_ = 1.0;
    double ic1_ = 0.0;
    double ic2_ = 0.0;
};

// Exponential decay with time constant tau seconds, 1 at t = 0.
inline double decay(double t, double tau)
{
    return std::exp(-t / tau);
}

// An exponential fall from 1 at t = 0 to exactly 0 at t = end, so that what it shapes is constant after end.
inline double fall_to_zero(double t, double tau, double end)
{
    if (t >= end) {
        return 0.0;
    }
    const double floor = std::exp(-end / tau);
    return (std::exp(-t / tau) - floor) / (1.0 - floor);
}

// A smooth rise from 0 at t = 0 to exactly 1 at t = end (half a cosine).
inline double rise(double t, double end)
{
    return t >= end ? 1.0 : 0.5 - 0.5 * std::cos(PI * t / end);
}

// Gain of a gentle low-pass of the given order at frequency f for cutoff fc, used to shape partials.
inline double rolloff(double f, double fc, double order)
{
    return 1.0 / std::sqrt(1.0 + std::pow(f / fc, 2.0 * order));
}

// One period of a sine, so that a partial with a whole number of cycles in a loop of `period` points repeats
// bit for bit: the partial's value at point n is at(cycles * n + offset). This is what makes loops seamless.
class PeriodicSine {
public:
    explicit PeriodicSine(int period) : table_(static_cast<std::size_t>(period))
    {
        for (int i = 0; i < period; ++i) {
            table_[static_cast<std::size_t>(i)] = std::sin(TWO_PI * i / period);
        }
    }
    double at(std::int64_t index) const
    {
        const std::int64_t period = static_cast<std::int64_t>(table_.size());
        return table_[static_cast<std::size_t>(((index % period) + period) % period)];
    }
    int period() const { return static_cast<int>(table_.size()); }

private:
    std::vector<double> table_;
};

// The whole number of cycles in a loop of `loop` points closest to frequency hz at the given rate.
inline std::int64_t loop_cycles(double hz, double rate, int loop)
{
    return static_cast<std::int64_t>(std::floor(hz * loop / rate + 0.5));
}

}  // namespace music
