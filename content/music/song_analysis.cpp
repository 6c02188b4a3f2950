// The song as the module renderer plays it (the show's player and mixer), with its levels per order.
#include "content/music/song_analysis.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "render/render.h"

namespace music {

namespace {

// The renderer starts a tick every 44100 / 41 = 1075 samples from sample 0, so tick k's chunk is samples
// k x 1075 onwards: the position it logs after each tick places every sample in its order.
constexpr std::int64_t SAMPLES_PER_TICK = 44100 / RENDER_TICK_RATE;

// Collects the renderer's output in the order the chunks arrive, so result.pcm is the song from
// tick 0 on. It never reports a failure and must not outlive the vector it fills.
class PcmSink : public SampleSink {
public:
    explicit PcmSink(std::vector<std::int16_t>& pcm) : pcm_(pcm) {}
    bool write(const std::int16_t* samples, std::size_t count) override
    {
        pcm_.insert(pcm_.end(), samples, samples + count);
        return true;
    }

private:
    std::vector<std::int16_t>& pcm_;
};

// The K-weighting of the broadcast loudness measure at 44100 Hz: a high shelf of +4 dB above about 1.7 kHz
// (the head's effect) and a high-pass near 38 Hz (the ear's deafness to the lowest notes), two biquads
// derived from their analogue prototypes.
class KWeighting {
public:
    // Each filter is a biquad from the bilinear transform, with k = tan(π f / 44100) pre-warping
    // its frequency. The shelf's numerator blends the linear gain vh and its power vb, and the
    // high-pass numerator 1, −2, 1 puts its zeros at DC.
    KWeighting()
    {
        const double pi = 3.14159265358979323846;
        const double rate = 44100.0;
        const double shelf_hz = 1681.974450955533;
        const double shelf_gain_db = 3.999843853973347;
        const double shelf_q = 0.7071752369554196;
        double k = std::tan(pi * shelf_hz / rate);
        const double vh = std::pow(10.0, shelf_gain_db / 20.0);
        const double vb = std::pow(vh, 0.4996667741545416);
        double a0 = 1.0 + k / shelf_q + k * k;
        shelf_ = {(vh + vb * k / shelf_q + k * k) / a0, 2.0 * (k * k - vh) / a0,
                  (vh - vb * k / shelf_q + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
                  (1.0 - k / shelf_q + k * k) / a0};
        const double pass_hz = 38.13547087602444;
        const double pass_q = 0.5003270373238773;
        k = std::tan(pi * pass_hz / rate);
        a0 = 1.0 + k / pass_q + k * k;
        pass_ = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / pass_q + k * k) / a0};
    }
    // One sample in (full scale 1.0), one weighted sample out.
    double process(double x) { return run(pass_, pass_state_, run(shelf_, shelf_state_, x)); }

private:
    struct Biquad {
        double b0, b1, b2, a1, a2;
    };
    // The last two inputs and outputs of one filter. They persist across calls, so one KWeighting
    // must see one signal's samples in order.
    struct State {
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    };
    static double run(const Biquad& f, State& s, double x)
    {
        const double y = f.b0 * x + f.b1 * s.x1 + f.b2 * s.x2 - f.a1 * s.y1 - f.a2 * s.y2;
        s.x2 = s.x1;
        s.x1 = x;
        s.y2 = s.y1;
        s.y1 = y;
        return y;
    }
    Biquad shelf_{};
    Biquad pass_{};
    State shelf_state_;
    State pass_state_;
};

// Index k holds tick k's values. Positions rank as order × 100 + row, so order 12 row 5 is 1205,
// and positions compare in play order while rows stay below 100.
struct TickLog {
    std::vector<std::int32_t> orders;     // play order after each tick
    std::vector<std::int32_t> positions;  // order x 100 + row after each tick
};

// Reads the renderer's "tick,order,row,speed" lines.
TickLog read_positions(const char* text, std::size_t size)
{
    TickLog log;
    // Copied into a std::string so sscanf reads from a NUL-terminated buffer of exactly size
    // bytes.
    const std::string lines(text, size);
    std::size_t at = 0;
    while (at < lines.size()) {
        long tick = 0, order = 0, row = 0, speed = 0;
        // Each line must give four numbers and its tick must equal the count so far, so a missing,
        // repeated or garbled line throws instead of shifting later ticks.
        if (std::sscanf(lines.c_str() + at, "%ld,%ld,%ld,%ld", &tick, &order, &row, &speed) != 4 ||
            tick != static_cast<long>(log.orders.size())) {
            throw std::runtime_error("the renderer's position log is not one line per tick");
        }
        log.orders.push_back(static_cast<std::int32_t>(order));
        log.positions.push_back(static_cast<std::int32_t>(order * 100 + row));
        const std::size_t next = lines.find('\n', at);
        at = next == std::string::npos ? lines.size() : next + 1;
    }
    return log;
}

}  // namespace

SongAnalysis analyse_song(std::span<const std::uint8_t> module, int end_position)
{
    if (module.size() < 1084) {
        throw std::runtime_error("not a module: shorter than its header");
    }
    // The image stays in place while it plays, with zeros after it for samples that loop to its end.
    std::vector<std::uint8_t> image(module.begin(), module.end());
    // render_module is given module.size() as the length, so the 64 zero bytes lie beyond the
    // length it is told.
    image.resize(module.size() + 64, 0);

    SongAnalysis result;
    PcmSink sink(result.pcm);
    char* log_text = nullptr;
    std::size_t log_size = 0;
    // open_memstream gathers the renderer's position lines in a growing memory buffer. log_text
    // and log_size are current only after fclose, which is why the log is closed before it is
    // parsed and freed after.
    std::FILE* log_file = open_memstream(&log_text, &log_size);
    if (log_file == nullptr) {
        throw std::runtime_error("no memory for the position log");
    }
    RenderSettings settings;
    settings.positions = log_file;
    // Played until the song first comes back to its start.
    const RenderResult rendered = render_module(image.data(), module.size(), settings, sink);
    std::fclose(log_file);
    const TickLog tick_log = read_positions(log_text, log_size);
    std::free(log_text);
    if (rendered.end == RenderEnd::refused) {
        throw std::runtime_error("the player refused the module");
    }
    if (rendered.end != RenderEnd::loop) {
        throw std::runtime_error("the song does not come back to its start");
    }
    const std::size_t ticks = tick_log.orders.size();
    // Tick k's samples are looked up at k × 1075 below, so the output must be exactly one
    // 1075-sample chunk per logged tick.
    if (static_cast<std::int64_t>(result.pcm.size()) != static_cast<std::int64_t>(ticks) * SAMPLES_PER_TICK) {
        throw std::runtime_error("the rendered samples do not cover whole ticks");
    }

    // Finds the first tick whose position reaches end_position on the log's order × 100 + row
    // scale. Tick 4100 gives 4100 × 1075 = 4,407,500 samples, or 99.94 s. With no such tick,
    // samples_to_end stays −1 and seconds_to_end stays 0.
    for (std::size_t k = 0; k < ticks; ++k) {
        if (tick_log.positions[k] >= end_position) {
            result.samples_to_end = static_cast<std::int64_t>(k) * SAMPLES_PER_TICK;
            result.seconds_to_end = static_cast<double>(result.samples_to_end) / 44100.0;
            break;
        }
    }

    double square_sum = 0.0;
    double weighted_square_sum = 0.0;
    // One filter runs through the whole song, so each order's loudness starts from the filter
    // state the previous order left rather than from silence.
    KWeighting weighting;
    double sum = 0.0;
    std::int64_t count = 0;
    double total_sum = 0.0;
    OrderLevels current;
    // Finishes the running order's levels and resets the sums. An order with no samples, as at the
    // first call from tick 0, is not recorded. The tiny offsets keep silence finite: all-zero
    // samples give −240 dBFS and about −240.7 LUFS.
    auto close_order = [&]() {
        if (current.samples > 0) {
            current.rms_dbfs = 20.0 * std::log10(std::sqrt(square_sum / current.samples) / 32768.0 + 1e-12);
            current.loudness_lufs = -0.691 + 10.0 * std::log10(weighted_square_sum / current.samples + 1e-24);
            current.dc = sum / current.samples;
            result.orders.push_back(current);
        }
        square_sum = 0.0;
        weighted_square_sum = 0.0;
        sum = 0.0;
    };
    for (std::size_t k = 0; k < ticks; ++k) {
        // A new entry starts whenever the logged order changes, so an order played again later
        // gets an entry of its own.
        if (k == 0 || tick_log.orders[k] != current.order) {
            close_order();
            current = OrderLevels{};
            current.order = tick_log.orders[k];
            current.first_sample = static_cast<std::int64_t>(k) * SAMPLES_PER_TICK;
        }
        for (std::int64_t j = 0; j < SAMPLES_PER_TICK; ++j) {
            const int value =
                result.pcm[static_cast<std::size_t>(static_cast<std::int64_t>(k) * SAMPLES_PER_TICK + j)];
            const int magnitude = value < 0 ? -value : value;
            current.peak = magnitude > current.peak ? magnitude : current.peak;
            current.clipped += (value == 32767 || value == -32768) ? 1 : 0;
            current.samples += 1;
            square_sum += static_cast<double>(value) * value;
            const double weighted = weighting.process(value / 32768.0);
            weighted_square_sum += weighted * weighted;
            sum += value;
        }
    }
    close_order();
    // Each order's DC times its sample count restores its sum, so the song's DC is the mean over
    // every sample.
    for (const OrderLevels& order : result.orders) {
        result.peak = order.peak > result.peak ? order.peak : result.peak;
        result.clipped += order.clipped;
        count += order.samples;
        total_sum += order.dc * static_cast<double>(order.samples);
    }
    result.clipped_share = count > 0 ? static_cast<double>(result.clipped) / static_cast<double>(count) : 0.0;
    result.dc = count > 0 ? total_sum / static_cast<double>(count) : 0.0;
    return result;
}

namespace {

// The running sums of K-weighted squares: sums[i] over the first i samples, so that any window's mean
// square is one difference.
std::vector<double> weighted_square_sums(std::span<const std::int16_t> pcm)
{
    std::vector<double> sums(pcm.size() + 1, 0.0);
    KWeighting weighting;
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        const double weighted = weighting.process(pcm[i] / 32768.0);
        sums[i + 1] = sums[i] + weighted * weighted;
    }
    return sums;
}

double lufs(double mean_square)
{
    return -0.691 + 10.0 * std::log10(mean_square + 1e-24);
}

}  // namespace

std::vector<double> short_term_loudness(std::span<const std::int16_t> pcm, std::int64_t hop)
{
    const std::vector<double> sums = weighted_square_sums(pcm);
    std::vector<double> values;
    const std::int64_t size = static_cast<std::int64_t>(pcm.size());
    // A hop of zero or less yields no values instead of looping forever. With 10 s of samples
    // (441000) and a hop of 44100, starts run from 0 to 308700, giving eight windows.
    for (std::int64_t start = 0; hop > 0 && start + SHORT_TERM_WINDOW <= size; start += hop) {
        const double energy =
            sums[static_cast<std::size_t>(start + SHORT_TERM_WINDOW)] - sums[static_cast<std::size_t>(start)];
        values.push_back(lufs(energy / static_cast<double>(SHORT_TERM_WINDOW)));
    }
    return values;
}

double integrated_loudness(std::span<const std::int16_t> pcm)
{
    constexpr std::int64_t BLOCK = 17640;  // 400 ms
    constexpr std::int64_t STEP = 4410;    // 100 ms
    const std::vector<double> sums = weighted_square_sums(pcm);
    std::vector<double> blocks;
    const std::int64_t size = static_cast<std::int64_t>(pcm.size());
    // 400 ms blocks start every 100 ms, overlapping by three quarters. A block is formed only when
    // 17640 samples remain, so a song under 0.4 s has none.
    for (std::int64_t start = 0; start + BLOCK <= size; start += STEP) {
        const double mean =
            (sums[static_cast<std::size_t>(start + BLOCK)] - sums[static_cast<std::size_t>(start)]) /
            static_cast<double>(BLOCK);
        if (lufs(mean) > -70.0) {
            blocks.push_back(mean);
        }
    }
    if (blocks.empty()) {
        return -70.0;
    }
    double total = 0.0;
    for (double b : blocks) {
        total += b;
    }
    // The relative gate comes from the mean energy, not the mean of LUFS values. Blocks at −20 and
    // −35 LUFS average to about −22.9 LUFS, giving a gate of −32.9, so the −35 block is dropped
    // and the result is −20.
    const double relative_gate = lufs(total / static_cast<double>(blocks.size())) - 10.0;
    double gated = 0.0;
    std::size_t count = 0;
    for (double b : blocks) {
        if (lufs(b) > relative_gate) {
            gated += b;
            ++count;
        }
    }
    return count > 0 ? lufs(gated / static_cast<double>(count)) : -70.0;
}

}  // namespace music
